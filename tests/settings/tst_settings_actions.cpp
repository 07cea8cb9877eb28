// The item buttons of the switch settings window, end to end: the window is
// opened live against the simulated GRV8675-24G, GRV8675-8PoE and
// GRV6958P-8G (tests/sim/settings_scenario.py) on a private veth link, a row's
// button is clicked, the real item edit dialog is filled in and confirmed
// (its question box answered), and the judges are the progress box's final
// text, the set requests that reached the simulator, the row's value text and
// that text again after a fresh read pass of the switch. Label and comment
// are the program's own: nothing goes to the switch, the label file and the
// snapshot hold them. Also: the QoS rate-group checks of the 24-port model,
// the confirmed actions (counter reset, reboot, factory reset) under every
// way out of their question and with the window closed while they run, the
// firmware update signal and the CONFIG dialogs.

#include "grv8675_setting.h"
#include "ui_grv8675_setting.h"
#include "grv8675_setting_display.h"
#include "ui_grv8675_setting_display.h"

#include "grv8675_data_update_thread.h"
#include "grv8675_setting_thread.h"
#include "model_info.h"
#include "network_controller.h"
#include "private_home.h"
#include "setting_common.h"
#include "setting_item_tables.h"
#include "sim_rig.h"
#include "snapshot.h"
#include "timing_slack.h"
#include "tzn_standard_c_lib.h"

#include "test_main.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QSet>
#include <QtTest>

#include <functional>

namespace {

const QByteArray k24 = QByteArray::fromHex("025300000024");   // GRV8675-24G "sw24"
const QByteArray kPoe = QByteArray::fromHex("025300000008");  // GRV8675-8PoE "swpoe"
const QByteArray k58 = QByteArray::fromHex("025300000058");   // GRV6958P-8G "sw58"

QString AgentOf(const QByteArray &mac)
{
    return QString::fromLatin1(mac == k24 ? "sw24" : mac == kPoe ? "swpoe" : "sw58");
}

QString Message(int code)
{
    return CGRV8675SettingCommon().getMessageTable(code);
}

QList<vlanData> Registered()
{
    return {vlanData{1, 1, QStringLiteral("default"), 0}, vlanData{2, 101, QStringLiteral("v101"), 0},
            vlanData{3, 102, QStringLiteral("v102"), 0}, vlanData{4, 103, QStringLiteral("v103"), 0}};
}

QPushButton *CellButton(QTableWidget *table, int row, int column)
{
    QWidget *cell = table->cellWidget(row, column);
    return cell ? cell->findChild<QPushButton *>() : nullptr;
}

QString IndexText(const QJsonArray &index)
{
    QStringList parts;
    for (const QJsonValue &v : index)
        parts << CSimSession::JsonText(v);
    return parts.join(QLatin1Char(','));
}

// A set's value: numbers as they are, an OCTET STRING as its text, NULL as
// "null".
QString ValueText(const QJsonValue &value)
{
    if (value.isNull())
        return QStringLiteral("null");
    if (value.isObject() && value.toObject().contains("text"))
        return value.toObject().value("text").toString();
    return CSimSession::JsonText(value);
}

using Edit = std::function<void(CGRV8675Setting &)>;

// The label lives in the device information store (CModelInfo in the
// program); the window reads it through the store it is given.
class CLabelStore : public CTestStore
{
public:
    QString GetModelLabel(const QByteArray &mac) override { return m_model ? m_model->GetModelLabel(mac) : QString(); }
    CModelInfo *m_model = nullptr;
};

class CActionServices : public CTestServices
{
public:
    CModelInfo *GetCModelInfo() const override { return m_model; }
    CModelInfo *m_model = nullptr;
};

// Drives what comes up modally while a button's slot runs: the item edit
// dialog gets its edit and then OK (or Cancel); a message box is answered as
// told; any other dialog (the CONFIG dialogs) is noted and rejected. The
// actions run from a zero timer, so that the nested loops they start leave
// the watching timer free to handle the next window.
class CModalDriver : public QObject
{
public:
    enum EAnswer { Ok, Cancel, Escape, CloseBox };

    CModalDriver(Edit edit, bool confirmDialog, EAnswer boxAnswer)
        : m_edit(std::move(edit)), m_confirmDialog(confirmDialog), m_boxAnswer(boxAnswer)
    {
        m_clock.start();
        connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
        m_timer.start(5);
    }

    QStringList m_boxTexts;
    QStringList m_dialogs;
    int m_editDialogs = 0;
    bool m_gaveUp = false;

private:
    void Tick()
    {
        for (int k = m_handled.size() - 1; k >= 0; --k) {
            if (!m_handled.at(k) || !m_handled.at(k)->isVisible())
                m_handled.removeAt(k);
        }
        if (m_clock.elapsed() > 30000LL * TimingSlack()) {
            GiveUp();
            return;
        }
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        for (const QPointer<QWidget> &w : m_handled) {
            if (w == modal)
                return;
        }
        // The window's progress box (modal, without buttons) is no question.
        if (auto *box = qobject_cast<QMessageBox *>(modal); box && box->standardButtons() == QMessageBox::NoButton)
            return;
        m_handled << QPointer<QWidget>(modal);
        QPointer<QWidget> target(modal);
        if (auto *dialog = qobject_cast<CGRV8675Setting *>(modal)) {
            ++m_editDialogs;
            QTimer::singleShot(0, this, [this, target] {
                auto *d = qobject_cast<CGRV8675Setting *>(target.data());
                if (!d)
                    return;
                if (m_edit)
                    m_edit(*d);
                if (QPushButton *b = d->findChild<QPushButton *>(m_confirmDialog ? "settingOK" : "settingCancel"))
                    b->click();
            });
            Q_UNUSED(dialog);
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            m_boxTexts << box->text();
            QTimer::singleShot(0, this, [this, target] {
                auto *b = qobject_cast<QMessageBox *>(target.data());
                if (!b)
                    return;
                switch (m_boxAnswer) {
                case Ok:
                case Cancel:
                    if (QAbstractButton *button = b->button(m_boxAnswer == Ok ? QMessageBox::Ok : QMessageBox::Cancel))
                        button->click();
                    else
                        qWarning("no such button on the box \"%s\"", qPrintable(b->text()));
                    break;
                case Escape:
                    QTest::keyClick(b, Qt::Key_Escape);
                    break;
                case CloseBox:
                    b->close();
                    break;
                }
            });
        } else if (auto *other = qobject_cast<QDialog *>(modal)) {
            m_dialogs << QString::fromLatin1(other->metaObject()->className());
            QTimer::singleShot(0, other, &QDialog::reject);
        }
    }

    void GiveUp()
    {
        m_timer.stop();
        m_gaveUp = true;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isModal())
                box->reject();
            else if (qobject_cast<CGRV8675Setting *>(w))
                w->close();
            else if (auto *d = qobject_cast<QDialog *>(w))
                d->reject();
        }
    }

    Edit m_edit;
    bool m_confirmDialog;
    EAnswer m_boxAnswer;
    QTimer m_timer;
    QElapsedTimer m_clock;
    QList<QPointer<QWidget>> m_handled;
};

// One row of the button table.
struct StButtonCase
{
    QByteArray mac;
    int port = 0;             // 0: a switch item
    int item = 0;             // the row of the button
    Edit edit;
    QStringList sets;         // what reaches the simulator, in order
    int message = 1;          // the progress box's final text
    bool handedOver = true;   // false: the window answers by itself, nothing goes to the thread
    int row = -1;             // the row whose value text is checked (-1: none)
    QString shown;            // its text, without the leading blanks
    bool readBack = true;     // the text again after a fresh read pass
    int energySaving = -1;    // the store's energy saving value (-1: leave)
};

} // namespace

Q_DECLARE_METATYPE(StButtonCase)

class TestSettingsActions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void buttons_data();
    void buttons();
    void qosRateGroups();
    void confirmedActions_data();
    void confirmedActions();
    void resultAfterTheCloseLeavesTheWindow_data();
    void resultAfterTheCloseLeavesTheWindow();
    void firmwareUpdateButton();
    void configButtons_data();
    void configButtons();

private:
    // Opens the window as the main window does, for the switch, after
    // another one (so that the records start unread), and waits for the read
    // pass; port > 0 shows that port's tab.
    bool Open(const QByteArray &mac, int port = 0);
    void ShowPort(int port);
    QTableWidget *Table(bool switchTable) const
    {
        return m_display->findChild<QTableWidget *>(switchTable ? "tableWidget_switch" : "tableWidget_port");
    }
    QString RowText(bool switchTable, int row) const;
    // The set requests the agent received since the last clear: parameters
    // as "key[index]=value" ("default" and "execute" for those operations),
    // extended functions as "key=values".
    QStringList Sets(const QByteArray &mac);
    // Puts every parameter and function the agent was set since the last
    // clear back to the scenario's value.
    void RestoreScenario(const QByteArray &mac);
    bool ResultShown() const;
    void Screenshot(const QString &name);

    QTemporaryDir m_home;
    bool m_simReady = false;
    CSimRig m_rig;
    CSimSession &m_session = m_rig.m_session;
    CLabelStore m_store;
    CActionServices m_services;
    CModelInfo *m_model = nullptr;
    CSnapshot *m_snapshot = nullptr;
    QJsonObject m_scenario;
    CGRV8675SettingDisplay *m_display = nullptr;
};

void TestSettingsActions::initTestCase()
{
    RegisterSettingMetaTypes();
    QVERIFY(m_home.isValid());
    QVERIFY(UsePrivateHome(m_home.path()));
    QVERIFY(QDir().mkpath(GetFolderPath(1)));
    if (!CSimSession::Available())
        QSKIP("needs root (network namespaces and raw capture); skipped in this unprivileged run");
    QProcess gen;
    gen.start(QStringLiteral("python3"),
              {QStringLiteral("-B"), QStringLiteral(TZN_SOURCE_DIR "/tests/sim/settings_scenario.py"),
               QStringLiteral("--vlans"), QStringLiteral("4")});
    QVERIFY(gen.waitForFinished(120000));
    QCOMPARE(gen.exitCode(), 0);
    const QByteArray json = gen.readAllStandardOutput();
    m_scenario = QJsonDocument::fromJson(json).object();
    QString error;
    QVERIFY2(m_rig.StartSession(json, 1200, &error), qPrintable(error));
    CNetworkController *controller = m_rig.StartController<CNetworkController>(&error);
    QVERIFY2(controller, qPrintable(error));

    // The main window's side: the store with the three switches (their
    // system names as the search learnt them), the label store and the
    // snapshot.
    m_model = new CModelInfo;
    m_store.m_model = m_model;
    const QList<QPair<QByteArray, QString>> switches = {
        {k24, QStringLiteral("GRV8675-24G")}, {kPoe, QStringLiteral("GRV8675-8PoE")}, {k58, QStringLiteral("GRV6958P-8G")}};
    for (const auto &sw : switches) {
        StModelDataInfo record = MakeRecord(sw.first, sw.second);
        record.SetSystemName(AgentOf(sw.first));
        m_store.AddRecord(record);
        // The label record a switch gets when it appears.
        m_model->SetLabelSettingDefaultModelName(sw.first, sw.second);
    }
    m_services.m_store = &m_store;
    m_services.m_model = m_model;
    m_services.m_controller = controller;
    m_services.SetNetworkIF(m_rig.m_services.GetDeviceNameNetworkIF(), m_rig.m_services.GetMacAddressNetworkIFArray());
    m_snapshot = new CSnapshot(&m_services);
    m_services.m_snapshot = m_snapshot;
    CMainWindowServices::SetServices(&m_services);
    m_simReady = true;
}

void TestSettingsActions::cleanupTestCase()
{
    if (!m_simReady)
        return;
    CMainWindowServices::SetServices(&m_rig.m_services);
    delete m_snapshot;
    delete m_model;
    QString error;
    QVERIFY2(m_rig.Stop(&error), qPrintable(error));
}

void TestSettingsActions::init()
{
    m_display = new CGRV8675SettingDisplay(nullptr);
    if (!m_simReady)
        return;
    m_services.SetVlanIdList(Registered());
    QVERIFY(m_session.Clear());
}

void TestSettingsActions::cleanup()
{
    // Deleting the window stops and joins whatever of it still runs.
    delete m_display;
    m_display = nullptr;
}

bool TestSettingsActions::Open(const QByteArray &mac, int port)
{
    m_display->OpenSwitch(mac == k58 ? k24 : k58);
    m_display->close();
    m_display->OpenSwitch(mac);
    m_display->show();
    const auto threads = m_display->findChildren<CGRV8675DataUpdateThread *>();
    if (threads.isEmpty())
        return false;
    CGRV8675DataUpdateThread *thread = threads.last();   // the newest is the last child
    if (!QTest::qWaitFor([thread] { return thread->IsPassComplete(); }, int(90000 * TimingSlack())))
        return false;
    if (port > 0)
        ShowPort(port);
    return true;
}

void TestSettingsActions::ShowPort(int port)
{
    m_display->findChild<QTabWidget *>("tabWidget")->setCurrentIndex(1);
    m_display->findChild<QListWidget *>("listwidget_port")->setCurrentRow(port - 1);
}

QString TestSettingsActions::RowText(bool switchTable, int row) const
{
    const QTableWidgetItem *item = Table(switchTable)->item(row, 2);
    return item ? item->text().simplified() : QStringLiteral("(no cell)");
}

QStringList TestSettingsActions::Sets(const QByteArray &mac)
{
    QStringList sets;
    // A request that a busy machine's switch answered after the engine's
    // wait is sent again under its own sequence: one setting, listed once.
    QSet<QString> seen;
    for (const QJsonValue &v : m_session.Command(QStringLiteral("sets ") + AgentOf(mac)).value("sets").toArray()) {
        const QJsonObject e = v.toObject();
        QString text;
        if (e.contains("part"))
            text = QStringLiteral("%1=%2").arg(e.value("key").toString(), CSimSession::JsonText(e.value("values")));
        else
            text = QStringLiteral("%1[%2]=%3").arg(e.value("key").toString(), IndexText(e.value("index").toArray()),
                                                   e.value("operation").toInt() == 1   ? QStringLiteral("default")
                                                   : e.value("operation").toInt() == 3 ? QStringLiteral("execute")
                                                                                       : ValueText(e.value("value")));
        const QString key = QString::number(e.value("seq").toInt(-1)) + QLatin1Char(' ') + text;
        if (e.contains("seq") && seen.contains(key))
            continue;
        seen.insert(key);
        sets << text;
    }
    return sets;
}

void TestSettingsActions::RestoreScenario(const QByteArray &mac)
{
    const QString agent = AgentOf(mac);
    QJsonObject scenario;
    for (const QJsonValue &a : m_scenario.value("agents").toArray()) {
        if (a.toObject().value("name").toString() == agent)
            scenario = a.toObject();
    }
    for (const QJsonValue &v : m_session.Command(QStringLiteral("sets ") + agent).value("sets").toArray()) {
        const QJsonObject e = v.toObject();
        const QString key = e.value("key").toString();
        if (e.contains("part")) {
            for (const QJsonValue &x : scenario.value("ext").toArray()) {
                if (x.toObject().value("key").toString() == key)
                    m_session.Command(QStringLiteral("ext %1 %2 %3")
                                          .arg(agent, key, CSimSession::JsonText(x.toObject().value("parts"))));
            }
            continue;
        }
        const QJsonArray index = e.value("index").toArray();
        if (key == QLatin1String("system-name")) {
            m_session.Command(QStringLiteral("param %1 system-name \"%1\"").arg(agent));
            continue;
        }
        for (const QJsonValue &p : scenario.value("params").toArray()) {
            const QJsonObject param = p.toObject();
            if (param.value("key").toString() != key)
                continue;
            const QJsonValue at = param.value("index");
            const QJsonArray wanted = at.isArray() ? at.toArray() : at.isUndefined() ? QJsonArray() : QJsonArray{at};
            if (wanted != index)
                continue;
            m_session.Command(QStringLiteral("param %1 %2 %3%4")
                                  .arg(agent, key,
                                       index.isEmpty() ? QString() : QStringLiteral("index=%1 ").arg(IndexText(index)),
                                       CSimSession::JsonText(param.value("value"))));
        }
    }
    m_session.Clear();
}

bool TestSettingsActions::ResultShown() const
{
    const QString text = m_display->m_messageBox.text();
    return !text.isEmpty() && text != Message(0);
}

void TestSettingsActions::Screenshot(const QString &name)
{
    const QString dir = qEnvironmentVariable("TZN_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    m_display->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    if (m_display->m_messageBox.isVisible())
        m_display->m_messageBox.grab().save(dir + QLatin1Char('/') + name + QStringLiteral("-box.png"));
}

// ---- The button table ------------------------------------------------------------

void TestSettingsActions::buttons_data()
{
    QTest::addColumn<StButtonCase>("c");
    auto row = [](const char *name, const StButtonCase &c) { QTest::newRow(name) << c; };
    using S = StButtonCase;
    auto Make = [](const QByteArray &mac, int port, int item, const Edit &edit, const QStringList &sets,
                   int message = 1, bool handedOver = true, int row = -1, const QString &shown = QString(),
                   bool readBack = true) {
        S c;
        c.mac = mac;
        c.port = port;
        c.item = item;
        c.edit = edit;
        c.sets = sets;
        c.message = message;
        c.handedOver = handedOver;
        c.row = row;
        c.shown = shown;
        c.readBack = readBack;
        return c;
    };
    const Edit keep;

    // Switch items on the GRV8675-24G.
    {
        S c = Make(k24, 0, SW_ITEM_SWITCH_NAME, [](CGRV8675Setting &w) { w.m_lineEditSwitchName->setText("core-A"); },
            {"system-name[]=core-A"});
        row("name typed", c);
    }
    {
        // The store's name of the switch: answered at once.
        S c = Make(k24, 0, SW_ITEM_SWITCH_NAME, keep, {}, 1, false);
        row("name unchanged", c);
    }
    {
        S c = Make(k24, 0, SW_ITEM_LABEL, [](CGRV8675Setting &w) { w.m_lineEditLabel->setText("rack A"); }, {}, 1, false,
            SW_ITEM_LABEL, "rack A");
        row("label", c);
    }
    {
        S c = Make(k24, 0, SW_ITEM_COMMENT, [](CGRV8675Setting &w) { w.m_lineEditComment->setText(QStringLiteral("東棟 3F")); },
            {}, 1, false, SW_ITEM_COMMENT, QStringLiteral("東棟 3F"));
        row("comment", c);
    }
    // Energy saving: the first answer is 1, the second 0; the thread also
    // restarts the switch, and the window closes on that message.
    {
        S c = Make(k24, 0, SW_ITEM_POWER_SAVING, [](CGRV8675Setting &w) { w.m_radioPowerSavingEconomy->setChecked(true); },
            {"led-brightness[]=1", "energy-saving[]=1", "restart[]=execute"}, 6);
        c.energySaving = 0;
        row("energy saving first answer", c);
    }
    {
        S c = Make(k24, 0, SW_ITEM_POWER_SAVING, [](CGRV8675Setting &w) { w.m_radioPowerSavingNormal->setChecked(true); },
            {"led-brightness[]=default", "energy-saving[]=default", "restart[]=execute"}, 6);
        c.energySaving = 1;
        row("energy saving second answer", c);
    }
    {
        S c = Make(k24, 0, SW_ITEM_POWER_SAVING, [](CGRV8675Setting &w) { w.m_radioPowerSavingEconomy->setChecked(true); },
            {}, 1, false);
        c.energySaving = 1;
        row("energy saving as stored", c);
    }
    {
        S c = Make(k24, 0, SW_ITEM_LOOP_DETECT_THRESHOLD,
            [](CGRV8675Setting &w) {
                w.m_lineEditLoopDetectCount->setText("7");
                w.m_radioLoopDetectRecover->setChecked(true);
                w.m_lineEditRecoveryTimer->setText("60");
            },
            {"loopdetect-count[]=7", "loopdetect-linkdown[]=2", "loopdetect-recovery-timer[]=60"}, 1, true,
            SW_ITEM_LOOP_DETECT_THRESHOLD, QStringLiteral("7 回"));
        row("loop detection threshold", c);
    }
    {
        // The 8PoE holds 4 / recover / 200 s: OK as it opens sends nothing.
        S c = Make(kPoe, 0, SW_ITEM_LOOP_DETECT_THRESHOLD, keep, {}, 1, true, SW_ITEM_LOOP_DETECT_THRESHOLD, QStringLiteral("4 回"));
        row("loop detection unchanged", c);
    }

    // The on/off items of the GRV6958P-8G: LED 0, EEE 1, flow control 1,
    // loop detection 0, QoS 1, IGMP 0.
    {
        S c = Make(k58, 0, SW_ITEM_LED_MODE, [](CGRV8675Setting &w) { w.m_radioLedOff->setChecked(true); },
            {"led-brightness[]=1"}, 1, true, SW_ITEM_LED_MODE, QStringLiteral("OFFモード"));
        row("LED mode off", c);
    }
    {
        S c = Make(k58, 0, SW_ITEM_LED_MODE, keep, {}, 1, false);
        row("LED mode unchanged", c);
    }
    {
        S c = Make(k58, 0, SW_ITEM_EEE, [](CGRV8675Setting &w) { w.m_radioEeeOff->setChecked(true); }, {"energy-saving[]=0"}, 1, true, SW_ITEM_EEE, QStringLiteral("使用しない"));
        row("EEE off", c);
    }
    {
        S c = Make(k58, 0, SW_ITEM_FLOW_CONTROL, [](CGRV8675Setting &w) { w.m_radioFlowControlOff->setChecked(true); },
            {"flow-control-system-use=[null,0]"}, 1, true, SW_ITEM_FLOW_CONTROL, QStringLiteral("使用しない"));
        row("flow control off", c);
    }
    {
        S c = Make(k58, 0, SW_ITEM_LOOP_DETECT, [](CGRV8675Setting &w) { w.m_radioLoopDetectOn->setChecked(true); },
            {"loopdetect-system-use=[null,1]"}, 1, true, SW_ITEM_LOOP_DETECT, QStringLiteral("使用する"));
        row("loop detection on", c);
    }
    {
        S c = Make(k58, 0, SW_ITEM_QOS, [](CGRV8675Setting &w) { w.m_radioQosOff->setChecked(true); },
            {"qos-system-use=[null,0]"}, 1, true, SW_ITEM_QOS, QStringLiteral("使用しない"));
        row("QoS off", c);
    }
    {
        S c = Make(k58, 0, SW_ITEM_IGMP_SNOOPING, [](CGRV8675Setting &w) { w.m_radioIgmpOn->setChecked(true); },
            {"igmp-snooping-system-use=[null,1]"}, 1, true, SW_ITEM_IGMP_SNOOPING, QStringLiteral("使用する"));
        row("IGMP snooping on", c);
    }
    {
        S c = Make(k58, 0, SW_ITEM_IGMP_SNOOPING, keep, {}, 1, false);
        row("IGMP snooping unchanged", c);
    }

    // Port items. Port 2 of the 24G is on at speed 4 (100BASE-TX half
    // duplex); turned off at 10BASE-T full duplex (choice 2, speed 3).
    {
        S c = Make(k24, 2, PORT_ITEM_PORT_ACTION,
            [](CGRV8675Setting &w) {
                w.m_radioPortOff[0]->setChecked(true);
                w.m_comboSpeed->setCurrentIndex(2);
            },
            {"port-use[2]=0", "port-speed[2]=3"}, 1, true, PORT_ITEM_PORT_ACTION, QStringLiteral("使用しない"));
        row("port basic items", c);
    }
    {
        S c = Make(k24, 3, PORT_ITEM_PORT_ACTION, keep, {});
        row("port basic items unchanged", c);
    }
    {
        // Port 2 of the GRV6958 is on and answers speed 6, which its five
        // speed choices lack: the speed is kept, only the port use goes out.
        S c = Make(k58, 2, PORT_ITEM_PORT_ACTION, [](CGRV8675Setting &w) { w.m_radioPortOff[0]->setChecked(true); },
                   {"port-use[2]=0"}, 1, true, PORT_ITEM_PORT_ACTION, QStringLiteral("使用しない"));
        row("GRV6958 port basic items", c);
    }
    {
        // Port 3 is in groups 2, 4, 6 ...: it leaves group 2 and joins 3.
        S c = Make(k24, 3, PORT_ITEM_MULTIPLE_VLAN_GROUP,
            [](CGRV8675Setting &w) {
                w.m_checkVlanGroup[1]->setChecked(false);
                w.m_checkVlanGroup[2]->setChecked(true);
            },
            {"vlan-multiple-use[]=1", "vlan-multiple[3,2]=0", "vlan-multiple[3,3]=1"}, 1, true,
            PORT_ITEM_MULTIPLE_VLAN_GROUP + 1, QStringLiteral("グループ2 : 未参加"));
        row("multiple VLAN groups", c);
    }
    {
        // Transmit "collisions" (choice 19) is code 27; receive choices are codes.
        S c = Make(k24, 3, PORT_ITEM_TX_FRAME_COUNTER,
            [](CGRV8675Setting &w) {
                w.m_comboTxCounter[1]->setCurrentIndex(19);
                w.m_comboRxCounter[0]->setCurrentIndex(21);
            },
            {"counter-frame-rx-type[3,1]=21", "counter-frame-tx-type[3,2]=27"}, 1, true, PORT_ITEM_TX_FRAME_COUNTER + 1,
            "collisions");
        row("frame counters", c);
    }
    {
        S c = Make(k24, 3, PORT_ITEM_TX_FRAME_COUNTER, keep, {});
        row("frame counters unchanged", c);
    }
    // PoE class on the 8PoE: ports 1, 2, 3 hold 0, 4 (Class3), 5 (Class4).
    {
        S c = Make(kPoe, 1, PORT_ITEM_POE_CLASS, [](CGRV8675Setting &w) { w.m_comboPoeClass->setCurrentIndex(2); },
            {"poe-class[1]=5"}, 1, true, PORT_ITEM_POE_CLASS, "Class4(30W)");
        row("PoE class answer 2", c);
    }
    {
        S c = Make(kPoe, 2, PORT_ITEM_POE_CLASS, [](CGRV8675Setting &w) { w.m_comboPoeClass->setCurrentIndex(0); },
            {"poe-class[2]=0"}, 1, true, PORT_ITEM_POE_CLASS, QStringLiteral("給電しない"));
        row("PoE class answer 0", c);
    }
    {
        S c = Make(kPoe, 3, PORT_ITEM_POE_CLASS, [](CGRV8675Setting &w) { w.m_comboPoeClass->setCurrentIndex(1); },
            {"poe-class[3]=4"}, 1, true, PORT_ITEM_POE_CLASS, "Class3(15.4W)");
        row("PoE class answer 1", c);
    }
    {
        S c = Make(kPoe, 1, PORT_ITEM_POE_CLASS, keep, {});
        row("PoE class unchanged", c);
    }
    {
        // Port 1 of the GRV6958P-8G supplies power: stop it.
        S c = Make(k58, 1, PORT_ITEM_POE_SUPPLY, [](CGRV8675Setting &w) { w.m_radioPoeDisable->setChecked(true); },
            {"stop-poe-supply[1]=execute"}, 1, true, PORT_ITEM_POE_SUPPLY, QStringLiteral("無効"), false);
        row("PoE supply stopped", c);
    }
}

void TestSettingsActions::buttons()
{
    REQUIRE_SIM();
    QFETCH(StButtonCase, c);
    if (c.energySaving >= 0) {
        StModelDataInfo record;
        QCOMPARE(m_store.GetModelDataInfo(c.mac, record), 0);
        StModelDetailInfo detail = record.GetDetailInfo();
        detail.SetEnergySaving(c.energySaving);
        QCOMPARE(m_store.SetModelDetailInfo(c.mac, detail), 0);
    }
    QVERIFY(Open(c.mac, c.port));
    const bool switchItem = c.port == 0;
    // The multiple VLAN rows open with their section.
    if (c.item == PORT_ITEM_MULTIPLE_VLAN_GROUP)
        CellButton(Table(false), PORT_ITEM_MULTIPLE_VLAN_TITLE, 1)->click();
    QPushButton *button = CellButton(Table(switchItem), c.item, 3);
    QVERIFY(button);
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled() && button->isVisible(), int(5000 * TimingSlack()));
    QVERIFY(m_session.Clear());
    const int restarts = m_session.Command(QStringLiteral("restarts ") + AgentOf(c.mac)).value("restarts").toInt();
    QSignalSpy toSwitch(m_display, &CGRV8675SettingDisplay::execCommand_Switch);
    QSignalSpy toPort(m_display, &CGRV8675SettingDisplay::execCommand_Port);
    struct Restore
    {
        TestSettingsActions *t;
        QByteArray mac;
        ~Restore() { t->RestoreScenario(mac); }
    } restore{this, c.mac};
    {
        CModalDriver driver(c.edit, true, CModalDriver::Ok);
        button->click();
        QVERIFY(!driver.m_gaveUp);
        QCOMPARE(driver.m_editDialogs, 1);
    }
    QTRY_VERIFY_WITH_TIMEOUT(ResultShown(), int(30000 * TimingSlack()));
    QCOMPARE(m_display->m_messageBox.text(), Message(c.message));
    // The progress box is titled with the item, or with its section's title
    // row where the item sits in a section.
    const QMap<int, int> switchTitles{{SW_ITEM_LOOP_DETECT_THRESHOLD, SW_ITEM_LOOP_DETECT_TITLE}};
    const QMap<int, int> portTitles{{PORT_ITEM_PORT_ACTION, PORT_ITEM_BASIC_TITLE},
                                    {PORT_ITEM_MULTIPLE_VLAN_GROUP, PORT_ITEM_MULTIPLE_VLAN_TITLE},
                                    {PORT_ITEM_TX_FRAME_COUNTER, PORT_ITEM_FRAME_COUNTER_TITLE}};
    const CGRV8675SettingCommon texts;
    const QString title = switchItem  ? texts.getItemNameTableSwitch(switchTitles.value(c.item, c.item))
                          : c.mac == k58 ? texts.getItemNameTablePort_GRV6958(portTitles.value(c.item, c.item))
                                         : texts.getItemNameTablePort(portTitles.value(c.item, c.item));
    QCOMPARE(m_display->m_messageBox.windowTitle(), title);
    QCOMPARE(toSwitch.count() + toPort.count(), c.handedOver ? 1 : 0);
    const QStringList sets = Sets(c.mac);
    QVERIFY2(sets == c.sets, qPrintable(sets.join(QStringLiteral(" | "))));
    Screenshot(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));

    if (c.message == 6) {
        // The switch restarts: the window closes.
        QTRY_VERIFY_WITH_TIMEOUT(m_display->isHidden(), int(5000 * TimingSlack()));
        QCOMPARE(m_session.Command(QStringLiteral("restarts ") + AgentOf(c.mac)).value("restarts").toInt() - restarts, 1);
        return;
    }
    if (c.row < 0)
        return;
    QTRY_COMPARE_WITH_TIMEOUT(RowText(switchItem, c.row), c.shown, int(5000 * TimingSlack()));
    if (switchItem && c.item == SW_ITEM_LABEL) {
        // The label file, read by a reader of its own.
        QProcess python;
        python.start(QStringLiteral("python3"),
                     {QStringLiteral(TZN_SOURCE_DIR "/tests/model/label_reader.py"), CModelInfo::LabelSettingFilePath()});
        QVERIFY(python.waitForFinished(120000));
        QCOMPARE(python.exitCode(), 0);
        QString label;
        for (const QJsonValue &u : QJsonDocument::fromJson(python.readAllStandardOutput()).object().value("users").toArray()) {
            if (u.toObject().value("mac").toString() == QString::fromLatin1(c.mac.toHex()))
                label = u.toObject().value("label").toString();
        }
        QCOMPARE(label, c.shown);
    }
    if (switchItem && c.item == SW_ITEM_COMMENT) {
        StModelCommentInfo comment;
        QCOMPARE(m_snapshot->GetModelCommentInfo(c.mac, comment), 0);
        QCOMPARE(comment.GetComment(), c.shown);
        QFile file(CSnapshot::SnapshotFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(file.readAll()).contains(c.shown));
    }
    if (!c.readBack)
        return;
    // A fresh pass reads what the switch now holds.
    QVERIFY(Open(c.mac, c.port));
    QTRY_COMPARE_WITH_TIMEOUT(RowText(switchItem, c.row), c.shown, int(5000 * TimingSlack()));
}

// ---- QoS on the 24-port model --------------------------------------------------------

void TestSettingsActions::qosRateGroups()
{
    REQUIRE_SIM();
    // Unit 1 on the switch; every port's stored rates are in group 1. Port 3
    // shapes at choice 3 and polices at choice 4.
    QVERIFY(Open(k24, 3));
    QPushButton *button = CellButton(Table(false), PORT_ITEM_DSCP_REMARKING, 3);
    QVERIFY(button);
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), int(5000 * TimingSlack()));
    struct Restore
    {
        TestSettingsActions *t;
        ~Restore() { t->RestoreScenario(k24); }
    } restore{this};
    auto run = [&](const Edit &edit) {
        m_display->m_messageBox.setText(QString());
        QVERIFY(m_session.Clear());
        CModalDriver driver(edit, true, CModalDriver::Ok);
        button->click();
        QVERIFY(!driver.m_gaveUp);
        QTRY_VERIFY_WITH_TIMEOUT(ResultShown(), int(30000 * TimingSlack()));
    };
    auto rates = [](int dscp, int shaping, int policing) {
        return [=](CGRV8675Setting &w) {
            if (dscp >= 0)
                w.m_comboQos[0]->setCurrentIndex(dscp);
            w.m_comboQos[1]->setCurrentIndex(shaping);
            w.m_comboQos[2]->setCurrentIndex(policing);
        };
    };
    QSignalSpy toPort(m_display, &CGRV8675SettingDisplay::execCommand_Port);

    // Shaping choice 3 (code 2, group 1) with policing choice 6 (code 5,
    // group 2): refused, nothing sent.
    run(rates(-1, 3, 6));
    QCOMPARE(m_display->m_messageBox.text(),
             QStringLiteral("QoS機能の設定に失敗しました。\n送信シェーピングと受信ポリシングが使用できない組み合わせです。"));
    QCOMPARE(m_display->m_messageBox.windowTitle(), CGRV8675SettingCommon().getItemNameTablePort(PORT_ITEM_QOS_TITLE));
    QCOMPARE(toPort.count(), 0);
    QCOMPARE(Sets(k24), QStringList());

    // Shaping choice 4 (group 1, as the other ports): the window remembers group 1.
    run(rates(-1, 4, 4));
    QCOMPARE(m_display->m_messageBox.text(), Message(1));
    QCOMPARE(Sets(k24), (QStringList{"qos-shaping-use[3]=1", "qos-shaping-speed[3]=5"}));

    // Both off with a new DSCP remarking: group 3 disagrees with the other
    // ports' rates, so their group 1 goes with the remarking.
    run(rates(1, 0, 0));
    QCOMPARE(m_display->m_messageBox.text(), Message(1));
    const QStringList off = Sets(k24);
    QVERIFY2(off == (QStringList{"qos-dscp-remark-type[3]=1", "qos-dscp-remark-class[3]=4", "qos-speed-unit[]=1",
                                 "qos-shaping-use[3]=default", "qos-shaping-speed[3]=1", "qos-policing-use[3]=default",
                                 "qos-policing-speed[3]=1"}),
             qPrintable(off.join(QStringLiteral(" | "))));
    QCOMPARE(toPort.count(), 2);
}

// ---- Reboot, counter reset, factory reset -------------------------------------------

void TestSettingsActions::confirmedActions_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("sets");
    QTest::addColumn<int>("message");
    QTest::addColumn<int>("question");
    const struct
    {
        const char *name;
        int item;
        QStringList sets;
        int message;
        int question;
    } actions[] = {
        {"frame counter reset", SW_ITEM_FRAME_COUNTER_RESET, {"clear-counter[]=execute"}, 1, 11},
        {"reboot", SW_ITEM_RESTART, {"restart[]=execute"}, 6, 5},
        {"factory reset", SW_ITEM_FACTORY_RESET, {"system-name[]=sw24"}, 10, 8},
    };
    const struct
    {
        const char *name;
        int answer;
    } answers[] = {{"OK", CModalDriver::Ok}, {"Cancel", CModalDriver::Cancel}, {"Escape", CModalDriver::Escape},
                   {"close box", CModalDriver::CloseBox}};
    for (const auto &a : actions) {
        for (const auto &b : answers) {
            const bool ok = b.answer == CModalDriver::Ok;
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(a.name), QLatin1String(b.name))))
                << a.item << b.answer << (ok ? a.sets : QStringList()) << (ok ? a.message : 0) << a.question;
        }
    }
}

void TestSettingsActions::confirmedActions()
{
    REQUIRE_SIM();
    QFETCH(int, item);
    QFETCH(int, answer);
    QFETCH(QStringList, sets);
    QFETCH(int, message);
    QFETCH(int, question);
    QVERIFY(Open(k24));
    QPushButton *button = CellButton(Table(true), item, 3);
    QVERIFY(button);
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), int(5000 * TimingSlack()));
    QVERIFY(m_session.Clear());
    const int restartsBefore = m_session.Command(QStringLiteral("restarts sw24")).value("restarts").toInt();
    // The name comes back at once after a factory reset.
    if (auto *thread = qobject_cast<CGRV8675SettingThread *>(m_display->m_settingThread))
        thread->SetRetryIntervalMs(200);
    QSignalSpy toSwitch(m_display, &CGRV8675SettingDisplay::execCommand_Switch);
    m_display->m_messageBox.setText(QString());
    {
        CModalDriver driver(Edit(), true, static_cast<CModalDriver::EAnswer>(answer));
        button->click();
        QVERIFY(!driver.m_gaveUp);
        QCOMPARE(driver.m_boxTexts, QStringList{Message(question) + QLatin1Char('\n') + Message(16)});
        QCOMPARE(driver.m_editDialogs, 0);
    }
    if (message == 0) {
        QCOMPARE(toSwitch.count(), 0);
        // No progress box either.
        QVERIFY(!m_display->m_messageBox.isVisible());
        QCOMPARE(Sets(k24), QStringList());
        QCOMPARE(m_session.Log(QStringLiteral("sw24")).size(), 0);
        return;
    }
    QCOMPARE(toSwitch.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(ResultShown(), int(30000 * TimingSlack()));
    QCOMPARE(m_display->m_messageBox.text(), Message(message));
    QCOMPARE(Sets(k24), sets);
    const int restarts = m_session.Command(QStringLiteral("restarts sw24")).value("restarts").toInt();
    QCOMPARE(restarts - restartsBefore, item == SW_ITEM_FRAME_COUNTER_RESET ? 0 : 1);
    if (item == SW_ITEM_FACTORY_RESET) {
        // The initialise request went out before the name.
        bool initialised = false;
        for (const QJsonValue &e : m_session.Log(QStringLiteral("sw24"))) {
            if (e.toObject().value("kind").toInt() == 0 && e.toObject().value("subtype").toInt() == 12)
                initialised = true;
        }
        QVERIFY(initialised);
    }
    // A reboot closes the window.
    QTRY_COMPARE_WITH_TIMEOUT(m_display->isHidden(), item == SW_ITEM_RESTART, int(5000 * TimingSlack()));
}

// The user closes the window at once after confirming (the request reaches
// the settings thread only once the button's slot has returned): the result
// goes to the main window, not into the closed window's progress box, and a
// result that closes the window ("再起動を実行しました。", a GRV6958's factory
// reset) closes nothing a second time.
void TestSettingsActions::resultAfterTheCloseLeavesTheWindow_data()
{
    QTest::addColumn<QByteArray>("mac");
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("message");
    QTest::newRow("reboot") << k24 << int(SW_ITEM_RESTART) << 6;
    QTest::newRow("GRV6958 factory reset") << k58 << int(SW_ITEM_FACTORY_RESET) << 10;
}

void TestSettingsActions::resultAfterTheCloseLeavesTheWindow()
{
    REQUIRE_SIM();
    QFETCH(QByteArray, mac);
    QFETCH(int, item);
    QFETCH(int, message);
    QVERIFY(Open(mac));
    QPushButton *button = CellButton(Table(true), item, 3);
    QVERIFY(button);
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), int(5000 * TimingSlack()));
    const QString restarts = QStringLiteral("restarts ") + AgentOf(mac);
    const int restartsBefore = m_session.Command(restarts).value("restarts").toInt();
    QSignalSpy closes(m_display, &CGRV8675SettingDisplay::SlaveSettingDialogDeleteRequested);
    QSignalSpy late(m_display, &CGRV8675SettingDisplay::SettingResultAfterClose);
    m_display->m_messageBox.setText(QString());
    {
        CModalDriver driver(Edit(), true, CModalDriver::Ok);
        button->click();
        QVERIFY(!driver.m_gaveUp);
    }
    m_display->close();
    QCOMPARE(closes.count(), 1);
    QVERIFY(!m_display->m_messageBox.isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(late.count(), 1, int(30000 * TimingSlack()));
    QCOMPARE(late.at(0).at(0).toByteArray(), mac);
    QCOMPARE(late.at(0).at(1).toString(), Message(message));
    QVERIFY(m_display->m_messageBox.text() != Message(message));
    QVERIFY(!m_display->m_messageBox.isVisible());
    QCOMPARE(closes.count(), 1);
    QVERIFY(m_display->isHidden());
    // The switch did what the result says.
    QCOMPARE(m_session.Command(restarts).value("restarts").toInt(), restartsBefore + 1);
}

// ---- Firmware update and CONFIG -------------------------------------------------------

void TestSettingsActions::firmwareUpdateButton()
{
    REQUIRE_SIM();
    QVERIFY(Open(k24));
    QSignalSpy update(m_display, &CGRV8675SettingDisplay::FirmwareUpdate);
    QPushButton *button = CellButton(Table(true), SW_ITEM_FIRMWARE_UPDATE, 3);
    QVERIFY(button);
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), int(5000 * TimingSlack()));
    button->click();
    QCOMPARE(update.count(), 1);
    QCOMPARE(update.at(0).at(0).value<QVariant>().value<void *>(), static_cast<void *>(m_display));
    QCOMPARE(update.at(0).at(1).toByteArray(), k24);
}

void TestSettingsActions::configButtons_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("dialog");
    QTest::newRow("export") << int(SW_ITEM_CONFIG_EXPORT) << "ConfiglSaveDialog";
    QTest::newRow("import") << int(SW_ITEM_CONFIG_IMPORT) << "configapplydialog";
}

void TestSettingsActions::configButtons()
{
    REQUIRE_SIM();
    QFETCH(int, item);
    QFETCH(QString, dialog);
    QVERIFY(Open(k24));
    QPushButton *button = CellButton(Table(true), item, 3);
    QVERIFY(button);
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), int(5000 * TimingSlack()));
    CModalDriver driver(Edit(), false, CModalDriver::Cancel);
    button->click();
    QVERIFY(!driver.m_gaveUp);
    QCOMPARE(driver.m_dialogs, QStringList{dialog});
}

TZN_TEST_MAIN(TestSettingsActions)
#include "tst_settings_actions.moc"
