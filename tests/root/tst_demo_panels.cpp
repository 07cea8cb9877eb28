// The demo network as a newcomer meets it: scripts/demo-network.sh runs
// with this program as its monitor, bounded. Started by the demo (inside its
// manager namespace, with the demo's own settings folder) the program builds
// the main window as the monitor's start does and checks, through the
// window's own state: the core stack answers with both units (their stack
// buttons, a switch on unit 2's port 2); "機器設定" opens the switch settings
// window for a GRV8675 and for a GRV6958 with their values, VLANs and
// tagged uplinks read, none of its values left "取得中" or "取得失敗" on
// either tab; a terminal that is a real host on a PoE port shows its
// address, its alive check reports UP, and with PoE auto pause on, the host
// found down is power-cycled through its port; an agent's CONFIG export writes a
// file equal to the switch's; an IP address change reads back in the agent
// settings dialog; where the demo could start its Dante devices (Avahi
// installed and its daemons running), the Dante tool-bar button shows and a
// Dante device picked in the tree fills the Dante panel: its name, flows
// with their bars, and the values its simulators give. Started by CTest, it runs the demo script with
// itself as the monitor and reads the inner run's result. Needs root;
// skipped otherwise.

#include "configlsavedialog.h"
#include "device_list_cells.h"
#include "file_chooser.h"
#include "grv8675_setting_display.h"
#include "grv8675_data_update_thread.h"
#include "ipaddrsetdialog.h"
#include "modal_steps.h"
#include "model_info.h"
#include "network_event_codes.h"
#include "network_controller.h"
#include "network_manager.h"
#include "qpaintlabel.h"
#include "setting_common.h"
#include "setting_records.h"
#include "sim_window_start.h"
#include "slavesettingdialog.h"
#include "tznmonitor.h"

#include "test_main.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <unistd.h>

#include <functional>
#include <memory>

namespace {

const char kInsideVariable[] = "TZN_DEMO_PANELS_INSIDE";
constexpr int kSwitches = 12;
constexpr int kDemoSeconds = 900;    // the script's own bound on the inner run
constexpr int kSettleMs = 120000;    // discovery of the demo on a loaded machine
constexpr int kReadMs = 90000;       // a settings pass, a terminal pass, an alive check, a transfer

// Demo agents by their place (tests/sim/demo_scenario.py).
constexpr int kCore = 0;
constexpr int kDist = 1;
constexpr int kPoe = 2;
constexpr int kOnUnit2 = 3;          // on the core's unit 2, port 2
constexpr int kGrv8675 = 5;
constexpr int kGrv6958 = 7;
// A terminal that the demo plays as a host, on the PoE switch's port 1.
const QByteArray kHostMac = QByteArray::fromHex("02e000020100");
const QString kHostAddress = QStringLiteral("10.77.100.2");
const QString kManagerInterface = QStringLiteral("tzndemo0");   // the monitor's, in the demo script
constexpr int kStopped = TZN_EVT_POE_AUTO_STOP;
constexpr int kStarted = TZN_EVT_POE_AUTO_START;
const QColor kUp(QStringLiteral("#7bdf2e"));
// A Dante device of the demo (tests/sim/demo_dante.py), by the MAC its ConMon
// service gives it, on the core's port 10.
const QByteArray kDanteMac = QByteArray::fromHex("001dc1000001");
const QString kDanteName = QStringLiteral("amp-1");

QByteArray AgentMac(int i)
{
    return QByteArray::fromHex(QByteArray("02d00000") + QByteArray::number(i >> 8, 16).rightJustified(2, '0')
                               + QByteArray::number(i & 0xFF, 16).rightJustified(2, '0'));
}

} // namespace

class TestDemoPanels : public QObject
{
    Q_OBJECT
private slots:
    void demoShowsItsPanels();
    void insideTheDemo();

private:
    // Inner run.
    void CheckStack();
    void CheckSettingsWindow(int agent, int uplink);
    void CheckTerminal();
    void CheckPoePause();
    void CheckExportAndAddress();
    // The widget named name in the host's cell of column of the device list.
    QWidget *HostCell(int column, const char *name) const;
    bool HostUp() const;
    void CheckDante();
    // Runs steps on the modal widgets that open while open() runs; false
    // when they were not all done within kReadMs (every modal is then
    // closed, so that open() returns), with *stopped naming the step and
    // the modal widget it waited on.
    bool RunModal(QList<Step> steps, const std::function<void()> &open, QString *stopped);
    QJsonObject Agent(int i) const { return m_agents.at(i).toObject(); }

    std::unique_ptr<TZNmonitor> m_window;
    QJsonArray m_agents;
    QTemporaryDir m_files;
};

// ---- Outer run: the demo script with this program as its monitor ---------------------------------

void TestDemoPanels::demoShowsItsPanels()
{
    if (qEnvironmentVariable(kInsideVariable) == QLatin1String("1"))
        QSKIP("this is the demo's monitor");
    if (::geteuid() != 0)
        QSKIP("needs root (the demo's network namespaces)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther
                                          | QFile::ExeGroup);
    const QString result = dir.filePath(QStringLiteral("inner.txt"));
    const QString wrapper = dir.filePath(QStringLiteral("monitor.sh"));
    {
        // The demo starts its monitor without arguments and with a clean
        // environment: the wrapper names the inner test function and its
        // result file.
        QFile f(wrapper);
        QVERIFY(f.open(QIODevice::WriteOnly));
        auto quoted = [](const QString &text) {
            return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("'\\''"))
                   + QLatin1Char('\'');
        };
        f.write(QStringLiteral("#!/bin/sh\nexec env %1=1 QTEST_FUNCTION_TIMEOUT=%2 %3 insideTheDemo -o %4,txt\n")
                    .arg(QLatin1String(kInsideVariable))
                    .arg(qint64(kDemoSeconds) * 1000)
                    .arg(quoted(QCoreApplication::applicationFilePath()), quoted(result))
                    .toLocal8Bit());
        f.close();
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("QT_LOGGING_RULES"));   // the monitor's debug lines would flood the log
    env.remove(QStringLiteral("DISPLAY"));
    script.setProcessEnvironment(env);
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral("bash"),
                 {QStringLiteral(TZN_SOURCE_DIR "/scripts/demo-network.sh"), QStringLiteral("--user"),
                  QStringLiteral("root"), QStringLiteral("--seconds"), QString::number(kDemoSeconds),
                  QStringLiteral("--monitor"), wrapper});
    QVERIFY(script.waitForStarted(10000));
    const bool ended = script.waitForFinished((kDemoSeconds + 60) * 1000);
    if (!ended) {
        script.terminate();
        if (!script.waitForFinished(30000))
            script.kill();
        script.waitForFinished(5000);
    }
    const QString output = QString::fromLocal8Bit(script.readAll());
    // Where Avahi is installed the demo plays its Dante devices; without it
    // the demo says so. Installed daemons that cannot run here (no D-Bus
    // policy for a private bus, a /run that cannot be mounted, ...) leave the
    // demo without Dante devices too, and it says why: then the Dante panel
    // is not checked (the inner run sees no bus), and the other panels are.
    bool avahi = true;
    for (const char *tool : {"avahi-daemon", "avahi-publish", "dbus-daemon"})
        avahi = avahi
                && !(QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()
                     && QStandardPaths::findExecutable(QLatin1String(tool), {QStringLiteral("/usr/sbin")}).isEmpty());
    const QLatin1String daemonsFailed("demo: no Dante devices: their Avahi daemons could not run here");
    if (avahi && output.contains(daemonsFailed)) {
        qInfo("NOTE: Avahi is installed but its daemons could not run in the demo's namespaces; "
              "the Dante panel is not checked. The demo's account of it:");
        for (const QString &line : output.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("demo: ")) && !line.startsWith(QLatin1String("demo: monitor"))
                && !line.startsWith(QLatin1String("demo: simulator")))
                qInfo("  %s", qPrintable(line));
        }
    } else {
        QVERIFY2(output.contains(avahi ? QLatin1String("demo: 2 Dante devices")
                                       : QLatin1String("demo: no Dante devices: ")),
                 qPrintable(output.right(4000)));
    }
    QFile inner(result);
    const QString report = inner.open(QIODevice::ReadOnly) ? QString::fromUtf8(inner.readAll()) : QString();
    QVERIFY2(ended, qPrintable(output.right(4000)));
    QVERIFY2(output.contains(QLatin1String("demo: the monitor ended")), qPrintable(output.right(4000)));
    QVERIFY2(report.contains(QLatin1String("PASS   : TestDemoPanels::insideTheDemo()")),
             qPrintable(report.isEmpty() ? output.right(4000) : report));
    QVERIFY2(!report.contains(QLatin1String("FAIL!")), qPrintable(report));
}

// ---- Inner run: the monitor on the demo network ----------------------------------------------------

void TestDemoPanels::insideTheDemo()
{
    if (qEnvironmentVariable(kInsideVariable) != QLatin1String("1"))
        QSKIP("runs as the demo's monitor only (demoShowsItsPanels starts it)");
    // The settings the demo prepared: its interface, its terminal interval.
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    QVERIFY(m_files.isValid());

    QProcess generator;
    generator.start(QStringLiteral("python3"), {QStringLiteral("-B"), QStringLiteral(TZN_SOURCE_DIR "/tests/sim/demo_scenario.py"),
                                                QStringLiteral("--switches"), QString::number(kSwitches)});
    QVERIFY(generator.waitForFinished(120000));
    QCOMPARE(generator.exitCode(), 0);
    m_agents = QJsonDocument::fromJson(generator.readAllStandardOutput()).object().value(QStringLiteral("agents")).toArray();
    QCOMPARE(m_agents.size(), kSwitches);
    QVERIFY(Agent(kGrv8675).value(QStringLiteral("model")).toString().startsWith(QLatin1String("GRV8675-")));
    QVERIFY(Agent(kGrv6958).value(QStringLiteral("model")).toString().startsWith(QLatin1String("GRV6958P-")));
    // The alive check pings every 2 s instead of 10 s, so that a host is
    // found down sooner; the other alive-check settings keep their defaults.
    QSettings().setValue(QStringLiteral("BasicConfigInfo/MoniTimeIntExecution"), 2);

    QVERIFY2(ShowSimWindow(m_window, QSize(1600, 900), kSwitches, kSettleMs), "the demo's switches were not all found");
    CheckStack();
    if (QTest::currentTestFailed())
        return;
    CheckSettingsWindow(kGrv8675, 24);
    if (QTest::currentTestFailed())
        return;
    CheckSettingsWindow(kGrv6958, 8);
    if (QTest::currentTestFailed())
        return;
    CheckTerminal();
    if (QTest::currentTestFailed())
        return;
    CheckPoePause();
    if (QTest::currentTestFailed())
        return;
    CheckExportAndAddress();
    if (QTest::currentTestFailed())
        return;
    CheckDante();
    m_window.reset();
}

// The core: the stack read names both units, the port-state tab shows a
// button for each, and the switch on unit 2's port 2 hangs on port 202.
void TestDemoPanels::CheckStack()
{
    const QByteArray core = AgentMac(kCore);
    QVERIFY(SelectInSimTree(*m_window, core, kSettleMs));
    CModelInfo *store = m_window->GetCModelInfo();
    auto units = [&] {
        StModelDataInfo record;
        store->GetModelDataInfo(core, record);
        QList<int> out;
        if (record.GetStackInfo().GetValue2() == 2) {
            for (const StStackUnitInfo &unit : record.GetStackInfo().GetUnitList())
                out << unit.m_unitNo;
        }
        return out;
    };
    QTRY_COMPARE_WITH_TIMEOUT(units(), (QList<int>{1, 2}), kReadMs);
    auto shown = [&](const char *name) {
        auto *button = m_window->findChild<QPushButton *>(QLatin1String(name));
        return button && button->isVisibleTo(m_window.get());
    };
    QTRY_VERIFY_WITH_TIMEOUT(shown("pushButtonStack1") && shown("pushButtonStack2"), kReadMs);
    QVERIFY(!shown("pushButtonStack3") && !shown("pushButtonStack4"));
    auto onUnit2 = [&] {
        QList<StConnectInfo> links;
        m_window->GetCNetworkManager()->GetConnectInfoList(links);
        for (const StConnectInfo &link : qAsConst(links)) {
            if (link.GetParentMacAddr() == core && link.GetMacAddr() == AgentMac(kOnUnit2))
                return link.GetPort();
        }
        return 0;
    };
    QCOMPARE(onUnit2(), 202);
}

// "機器設定" on a switch of a settings family opens the settings window,
// which reads the switch: a switch-level value, the VLAN table, a tagged
// uplink.
void TestDemoPanels::CheckSettingsWindow(int agent, int uplink)
{
    const QByteArray mac = AgentMac(agent);
    QVERIFY(SelectInSimTree(*m_window, mac, kSettleMs));
    m_window->SlaveBaseSetting(mac);
    CGRV8675SettingDisplay *display = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<CGRV8675SettingDisplay *>(w))
            display = d;
    }
    QVERIFY2(display, "no switch settings window");
    QVERIFY(display->isVisible());
    QCOMPARE(display->GetMacAddress(), mac);
    auto passDone = [display] {
        const auto threads = display->findChildren<CGRV8675DataUpdateThread *>();
        return !threads.isEmpty() && threads.last()->IsPassComplete();
    };
    QTRY_VERIFY_WITH_TIMEOUT(passDone(), kReadMs);
    nowData_Switch sw;
    nowData_Port ports;
    display->CopyRecords(&sw, &ports);
    // A switch-level value of the family, as the scenario gives it.
    int expected = -1;
    if (agent == kGrv8675) {
        for (const QJsonValue &p : Agent(agent).value(QStringLiteral("params")).toArray()) {
            if (p.toObject().value(QStringLiteral("key")).toString() == QLatin1String("loopdetect-count"))
                expected = p.toObject().value(QStringLiteral("value")).toInt();
        }
        QCOMPARE(sw.loopDetectCount, expected);
    } else {
        for (const QJsonValue &e : Agent(agent).value(QStringLiteral("ext")).toArray()) {
            if (e.toObject().value(QStringLiteral("key")).toString() == QLatin1String("flow-control-system-use"))
                expected = e.toObject().value(QStringLiteral("parts")).toArray().at(0).toArray().at(1).toInt();
        }
        QCOMPARE(sw.flowControl, expected);
    }
    QVERIFY(expected >= 0);
    QList<int> ids;
    for (const vlanData &v : qAsConst(sw.vlanList))
        ids << v.vlanId;
    for (int id : {1, 10, 20, 30})
        QVERIFY2(ids.contains(id), qPrintable(QStringLiteral("VLAN %1 missing").arg(id)));
    QCOMPARE(ports.vlan[uplink - 1].mode, 1);   // the uplink is a tagged trunk
    // The demo's switch answers everything its window shows: no port's DSCP
    // remarking fails, and no shown value stays "取得中" or reads "取得失敗"
    // (power saving on the GRV8675 comes from the monitor's common read).
    for (int i = 0; agent == kGrv8675 && i < uplink; ++i)   // the uplink is the last port
        QVERIFY2(ports.dscpRemarking[i] != -2, qPrintable(QStringLiteral("port %1 DSCP remarking").arg(i + 1)));
    const CGRV8675SettingCommon texts;
    const QString reading = texts.getOtherStringTable(SETTING_TEXT_READING);
    const QString failed = texts.getOtherStringTable(SETTING_TEXT_READ_FAILED);
    auto unsettled = [&](const char *name) {
        QStringList rows;
        const auto *table = display->findChild<QTableWidget *>(QLatin1String(name));
        for (int row = 0; table && row < table->rowCount(); ++row) {
            const QTableWidgetItem *item = table->item(row, 2);
            if (!table->isRowHidden(row) && item && (item->text().contains(reading) || item->text().contains(failed)))
                rows << QStringLiteral("row %1: %2").arg(row).arg(item->text().trimmed());
        }
        return rows.join(QStringLiteral("; "));
    };
    QTRY_COMPARE_WITH_TIMEOUT(unsettled("tableWidget_switch"), QString(), kReadMs);
    // The port tab shows the port picked in its list.
    auto *tabs = display->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    auto *portList = display->findChild<QListWidget *>(QStringLiteral("listwidget_port"));
    QVERIFY(tabs && portList);
    tabs->setCurrentIndex(1);
    for (int port = 1; port <= uplink; ++port) {
        portList->setCurrentRow(port - 1);
        QTRY_COMPARE_WITH_TIMEOUT(QStringLiteral("port %1 ").arg(port) + unsettled("tableWidget_port"),
                                  QStringLiteral("port %1 ").arg(port), kReadMs);
    }
    display->close();
    QTRY_VERIFY_WITH_TIMEOUT(!display->isVisible(), 10000);
}

// A terminal that is a real host on the PoE switch's port 1: its row shows
// its address, and its alive check, switched on there, reports UP.
void TestDemoPanels::CheckTerminal()
{
    QVERIFY(SelectInSimTree(*m_window, AgentMac(kPoe), kSettleMs));
    auto *table = m_window->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    QVERIFY(table);
    auto address = [&] {
        auto *label = DeviceListCell<QLabel>(table, kHostMac, 9);
        return label ? label->text() : QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(address(), kHostAddress, kReadMs);
    QTRY_VERIFY_WITH_TIMEOUT(HostCell(11, "ConfirmExistCheckbox") != nullptr, kReadMs);
    qobject_cast<QCheckBox *>(HostCell(11, "ConfirmExistCheckbox"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(HostUp(), kReadMs);
}

QWidget *TestDemoPanels::HostCell(int column, const char *name) const
{
    return DeviceListCell<QWidget>(m_window->findChild<QTableWidget *>(QStringLiteral("tableWidget")), kHostMac, column,
                                   name);
}

bool TestDemoPanels::HostUp() const
{
    auto *badge = qobject_cast<QLabel *>(HostCell(11, "ConfirmExistStateLabel"));
    return badge && badge->grab().toImage().pixelColor(4, 15).rgb() == kUp.rgb();
}

// PoE auto pause on the same host, switched on in its row. The PC's pings
// are sent to a MAC that nobody has (a permanent neighbour entry in the
// monitor's namespace), so the host seems hung: its check reports DOWN and
// the supply of its port stops, which takes the host's link down, and
// "停止中" shows. Meanwhile the entry goes; the supply starts again after the
// pause, and the host answers again.
void TestDemoPanels::CheckPoePause()
{
    auto box = [this] { return qobject_cast<QCheckBox *>(HostCell(12, "AutoExecCheckbox")); };
    QTRY_VERIFY_WITH_TIMEOUT(box() && box()->isEnabled(), kReadMs);
    if (!box()->isChecked())
        box()->click();
    QTRY_VERIFY_WITH_TIMEOUT(box() && box()->isChecked(), kReadMs);
    auto events = [&] {
        QList<StNetworkEventInfo> all;
        m_window->GetCNetworkManager()->GetNetworkEventInfo(all);
        QList<int> out;
        for (const StNetworkEventInfo &event : qAsConst(all)) {
            if (event.GetMacAddr2() == kHostMac && (event.GetCode() == kStopped || event.GetCode() == kStarted))
                out << event.GetCode();
        }
        return out;
    };
    const int before = events().size();
    auto ip = [](const QStringList &args) {
        QProcess process;
        process.start(QStringLiteral("ip"), args);
        return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
               && process.exitCode() == 0;
    };
    const QStringList entry{kHostAddress, QStringLiteral("dev"), kManagerInterface};
    QVERIFY(ip(QStringList{QStringLiteral("neigh"), QStringLiteral("replace")} + entry
               + QStringList{QStringLiteral("lladdr"), QStringLiteral("02:ee:00:00:00:01"), QStringLiteral("nud"),
                             QStringLiteral("permanent")}));
    auto removeEntry = qScopeGuard([&] { ip(QStringList{QStringLiteral("neigh"), QStringLiteral("del")} + entry); });
    auto stopped = [&] {
        auto *label = qobject_cast<QLabel *>(HostCell(12, "PoeStoppedLabel"));
        return label && label->isVisibleTo(label->parentWidget());
    };
    QTRY_VERIFY_WITH_TIMEOUT(stopped(), kReadMs);
    QCOMPARE(events().mid(before), QList<int>{kStopped});
    removeEntry.dismiss();
    QVERIFY(ip(QStringList{QStringLiteral("neigh"), QStringLiteral("del")} + entry));
    QTRY_VERIFY_WITH_TIMEOUT(!stopped() && HostUp(), kReadMs);
    QCOMPARE(events().mid(before), (QList<int>{kStopped, kStarted}));
}

// The agent settings dialog of a distribution switch: its CONFIG export
// writes the switch's CONFIG; its IP address set reads back.
void TestDemoPanels::CheckExportAndAddress()
{
    const QByteArray mac = AgentMac(kDist);
    const QString oldAddress = QStringLiteral("10.77.1.2");   // the demo's address of agent 1
    const QString newAddress = QStringLiteral("10.77.1.200");
    const QString path = m_files.filePath(QStringLiteral("dist.conf"));
    SetFileChooserFunction([path](QWidget *, EChooserKind, const QString &, const QString &, const QString &) {
        return path;
    });
    QString exportText;
    QString boxText;
    QString after;
    QString stopped;
    const bool done = RunModal(
        {On<SlaveSettingDialog>([&](SlaveSettingDialog *d) {
             if (d->IsBusy() || Child<QLineEdit>(d, "lineEditIPAddress")->text() != oldAddress)
                 return false;
             Click(Child<QPushButton>(d, "pushButtonConfigSave"));
             return true;
         }),
         On<ConfiglSaveDialog>([&](ConfiglSaveDialog *d) {
             Click(Child<QPushButton>(d, "pushButtonExecute"));
             return true;
         }),
         On<ConfiglSaveDialog>([&](ConfiglSaveDialog *d) {
             auto *ok = Child<QPushButton>(d, "pushButtonOK");
             if (!ok->isVisible())
                 return false;
             exportText = Child<QLabel>(d, "label_detail")->text();
             Click(ok);
             return true;
         }),
         On<SlaveSettingDialog>([&](SlaveSettingDialog *d) {
             if (d->IsBusy())
                 return false;
             Click(Child<QPushButton>(d, "pushButtonDispIPSetting"));
             return true;
         }),
         On<ipaddrsetdialog>([&](ipaddrsetdialog *d) {
             Child<QLineEdit>(d, "lineEditIpAddr4")->setText(QStringLiteral("200"));
             Click(Child<QDialogButtonBox>(d, "buttonBox")->button(QDialogButtonBox::Ok));
             return true;
         }),
         On<QMessageBox>([&](QMessageBox *box) {
             boxText = box->text();
             QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
             return true;
         }),
         On<SlaveSettingDialog>([&](SlaveSettingDialog *d) {
             if (d->IsBusy() || Child<QLineEdit>(d, "lineEditIPAddress")->text() != newAddress)
                 return false;
             after = Child<QLineEdit>(d, "lineEditIPAddress")->text();
             QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection);
             return true;
         })},
        [&] { m_window->SlaveBaseSetting(mac); }, &stopped);
    SetFileChooserFunction(nullptr);
    QVERIFY2(!exportText.isEmpty(), qPrintable(stopped));
    QCOMPARE(exportText, QStringLiteral("CONFIGのエクスポートが完了しました。"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QVERIFY(!written.isEmpty());
    QCOMPARE(written, QByteArray::fromHex(Agent(kDist).value(QStringLiteral("config")).toObject()
                                              .value(QStringLiteral("hex")).toString().toLatin1()));
    QCOMPARE(boxText, QStringLiteral("IPアドレスを設定しました。"));
    QVERIFY2(done, qPrintable(stopped));
    QCOMPARE(after, newAddress);
}

// The Dante tool-bar button shows; the Dante device on the core's port 10,
// picked in the tree, fills the Dante panel with its name, its routing
// side's flows and latency and its ConMon service's rate and depth. The demo
// points the monitor at its private bus only when it started its devices.
void TestDemoPanels::CheckDante()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS")) {
        qInfo("no Dante devices in this demo (Avahi missing, or its daemons could not run): "
              "the Dante panel is not checked");
        return;
    }
    QVERIFY(m_window->IsDanteEnable());
    auto *button = m_window->findChild<QPushButton *>(QStringLiteral("pushButtonDANTE"));
    QVERIFY(button && button->isVisibleTo(m_window.get()) && button->isEnabled());
    QString name;
    CNetworkController *controller = m_window->GetCNetworkController();
    QTRY_VERIFY_WITH_TIMEOUT(controller->GetDanteDeviceName(kDanteMac, &name) == 0, kSettleMs);
    QCOMPARE(name, kDanteName);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->IsDanteDevice(kDanteMac), kReadMs);
    QVERIFY(SelectInSimTree(*m_window, kDanteMac, kReadMs));
    QVERIFY(m_window->findChild<QWidget *>(QStringLiteral("tabWidgetSlaveImage"))->isHidden());
    QVERIFY(!m_window->findChild<QWidget *>(QStringLiteral("widgetDANTEImage"))->isHidden());
    auto text = [&](const char *label) { return m_window->findChild<QLabel *>(QLatin1String(label))->text(); };
    // ConMon's 48 kHz and 24 bit, the routing side's 3 ms; the panel's fill
    // comes with the device's first full read.
    QTRY_COMPARE_WITH_TIMEOUT(text("labelDanteData"), QStringLiteral("48kHz  24bit  3000us"), kReadMs);
    QCOMPARE(text("labelDeviceName"), kDanteName);
    QCOMPARE((QStringList{text("labelTransmitFlowsMax"), text("labelTransmitFlowsUnicast"),
                          text("labelTransmitFlowsMulticast"), text("labelTransmitFlowsFree")}),
             (QStringList{"64", "30", "10", "24"}));
    QCOMPARE((QStringList{text("labelReceiveFlowsMax"), text("labelReceiveFlowsUnicast"),
                          text("labelReceiveFlowsMulticast"), text("labelReceiveFlowsFree")}),
             (QStringList{"32", "1", "2", "29"}));
    // The transmit bar as drawn: 30 of 64 green, then 10 yellow.
    const QImage bar = m_window->findChild<QPaintLabel *>(QStringLiteral("labelTransmitFlows"))->grab().toImage();
    QVERIFY2(bar.width() >= 64, qPrintable(QString::number(bar.width())));
    QCOMPARE(bar.pixelColor(bar.width() * 15 / 64, bar.height() / 2), QColor(64, 212, 92));
    QCOMPARE(bar.pixelColor(bar.width() * 35 / 64, bar.height() / 2), QColor(251, 215, 16));
    ScreenshotIfAsked(QStringLiteral("demo_dante_panel"), m_window.get());
}

bool TestDemoPanels::RunModal(QList<Step> steps, const std::function<void()> &open, QString *stopped)
{
    QElapsedTimer clock;
    clock.start();
    QTimer driver;
    const int count = steps.size();
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (clock.elapsed() > kReadMs) {
            if (modal && stopped->isEmpty())
                *stopped = QStringLiteral("step %1 of %2 waited on %3 (%4)")
                               .arg(count - steps.size() + 1)
                               .arg(count)
                               .arg(QLatin1String(modal->metaObject()->className()), modal->windowTitle());
            if (modal)
                QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
            return;
        }
        if (modal && !steps.isEmpty() && steps.first()(modal))
            steps.removeFirst();
    });
    driver.start(50);
    open();
    driver.stop();
    return steps.isEmpty();
}

int main(int argc, char *argv[])
{
    // The outer run waits for the whole demo: the script's bound and CTest's
    // end a stuck run, not the five minutes a test function gets by default.
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(qint64(kDemoSeconds + 120) * 1000));
    QApplication app(argc, argv);
    TestDemoPanels test;
    return TznTestMain::Exec(&test, argc, argv);
}

#include "tst_demo_panels.moc"
