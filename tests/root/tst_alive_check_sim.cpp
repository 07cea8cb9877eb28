// The alive check and the PoE auto pause end to end: the window lives in the
// near namespace of a private veth link with a simulated PoE switch on the
// far end, and a powered device is a namespace of its own whose veth address
// the kernel answers pings on. The simulator's port 3 feeds that device: its
// answered stop request takes the device's link down, its start request
// brings it up again. A hung device is played by the device namespace's
// icmp_echo_ignore_all, a device whose pings cannot be sent by an
// unreachable route to it; tshark on the device's link counts the echo
// requests. The intervals are shortened to 1 s. With TZN_SCREENSHOT_DIR set, the window is saved there
// as a PNG after the main steps. Needs root.

#include "model_info.h"
#include "network_event_codes.h"
#include "network_manager.h"
#include "sim_window_start.h"
#include "tzn_standard_c_lib.h"
#include "tznmonitor.h"

#include "test_main.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtTest>

#include <unistd.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int kLost = TZN_EVT_ALIVE_LOST;
constexpr int kOk = TZN_EVT_ALIVE_OK;
constexpr int kStopped = TZN_EVT_POE_AUTO_STOP;
constexpr int kStarted = TZN_EVT_POE_AUTO_START;

const QByteArray kSwitchMac = QByteArray::fromHex("02d000000001");
const QString kSwitchName = QStringLiteral("poe1");
const QByteArray kDeviceMac = QByteArray::fromHex("027700000002");
const QString kDeviceIp = QStringLiteral("10.77.0.2");
constexpr int kPort = 3;
constexpr int kStopPoeSeconds = 2;
constexpr int kDownDetect = 3;
constexpr int kSettleMs = 90000;   // discovery and the first reads on a loaded machine
constexpr int kStateMs = 30000;    // a state change of the device seen in the list

const QColor kUp(QStringLiteral("#7bdf2e"));
const QColor kDown(QStringLiteral("#F83131"));
const QColor kChecking(Qt::white);

QString DeviceNamespace()
{
    return QStringLiteral("tzn-dev1-%1").arg(getpid());
}

QString NearDeviceLink()
{
    return QStringLiteral("tzd%1").arg(getpid() % 100000000);
}

// One PoE switch; the monitoring PC on port 1, the powered device on port 3.
QByteArray Scenario(const QByteArray &pcMac)
{
    const auto hex = [](const QByteArray &mac) { return QString::fromLatin1(mac.toHex()); };
    QJsonArray params{
        QJsonObject{{"key", "firmware-revision"}, {"value", "Rev.2.01.00"}},
        QJsonObject{{"key", "serial-number"}, {"value", "S00000777"}},
        QJsonObject{{"key", "ap-ip-vlan-address"}, {"index", 0}, {"value", "1 10.99.0.1/24"}},
        QJsonObject{{"key", "ap-ip-vlan-address"}, {"index", 1}, {"value", "1 10.99.0.1/24"}},
        QJsonObject{{"key", "status-port-speed"}, {"value", 0}},
        QJsonObject{{"key", "status-port-speed"}, {"index", 1}, {"value", 5}},
        QJsonObject{{"key", "status-port-speed"}, {"index", kPort}, {"value", 5}},
        QJsonObject{{"key", "status-loopdetect-port"}, {"value", 0}},
        QJsonObject{{"key", "status-poe-state"}, {"value", 0}},
        QJsonObject{{"key", "status-poe-state"}, {"index", kPort}, {"value", 3}},
        QJsonObject{{"key", "status-poe-supply-detail"}, {"value", 0}},
        QJsonObject{{"key", "status-macaddress-port"}, {"value", QJsonObject{{"hex", ""}}}},
        QJsonObject{{"key", "status-macaddress-port"}, {"index", 1}, {"value", QJsonObject{{"hex", hex(pcMac)}}}},
        QJsonObject{
            {"key", "status-macaddress-port"}, {"index", kPort}, {"value", QJsonObject{{"hex", hex(kDeviceMac)}}}},
    };
    QJsonObject agent{
        {"name", kSwitchName},
        {"mac", CSimSession::MacText(kSwitchMac)},
        {"model", "GRV8796P-10G"},
        {"system_name", "poe-switch"},
        {"ports", 10},
        {"neighbours",
         QJsonObject{{"1", CSimSession::MacText(pcMac)}, {QString::number(kPort), CSimSession::MacText(kDeviceMac)}}},
        {"params", params},
        {"powered", QJsonObject{{QString::number(kPort),
                                 QJsonObject{{"netns", DeviceNamespace()}, {"link", "d1"}}}}},
    };
    return QJsonDocument(QJsonObject{{"agents", QJsonArray{agent}}}).toJson(QJsonDocument::Compact);
}

bool Run(const QString &program, const QStringList &args, QString *output = nullptr, int timeoutMs = 20000)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(timeoutMs)) {
        qWarning("%s %s: no end within %d ms", qPrintable(program), qPrintable(args.join(QLatin1Char(' '))), timeoutMs);
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("%s %s: %s", qPrintable(program), qPrintable(args.join(QLatin1Char(' '))),
                 process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// A program inside the device's namespace.
bool InDevice(const QString &program, const QStringList &args, QString *output = nullptr, int timeoutMs = 20000)
{
    return Run(QStringLiteral("ip"),
               QStringList{QStringLiteral("netns"), QStringLiteral("exec"), DeviceNamespace(), program} + args, output,
               timeoutMs);
}

} // namespace

class TestAliveCheckSim : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void poeCellShowsItsWholeText();
    void checkingThenUpOnePingPerInterval();
    void autoPauseCyclesAHungDevice();
    void manualButtonCyclesAnAnsweringDevice();
    void refusedRestartIsTriedAgain();
    void windowAnswersWhileTheSwitchIsSilent();
    void movedDeviceKeepsItsThread();

private:
    bool MakeDevice();
    bool SelectSwitch();
    int DeviceRow() const;
    template <class T>
    T *Cell(int column, const char *name) const
    {
        const int row = DeviceRow();
        QWidget *cell = row < 0 ? nullptr : m_table->cellWidget(row, column);
        return cell ? cell->findChild<T *>(QLatin1String(name)) : nullptr;
    }
    // A check box of the device's row that exists and is checked (the list
    // may be between two redraws).
    bool Checked(int column, const char *name) const
    {
        auto *box = Cell<QCheckBox>(column, name);
        return box && box->isChecked();
    }
    QRgb BadgeColour() const;
    bool BadgeIs(const QColor &colour) const { return BadgeColour() == colour.rgb(); }
    bool StoppedShown() const;
    // The times (s) of the first count echo requests that reach the device
    // (fewer when seconds pass first).
    QList<double> EchoRequests(int count, int seconds);
    bool Hang(bool on);
    // An unreachable route to the device: ping cannot send (exit status 2),
    // which tells nothing about the device and counts no miss.
    bool Unreachable(bool on);
    // The device's check runs (turned on when a test before left it off)
    // and its badge shows Up.
    bool CheckRunsAndIsUp();
    // The device's events of this cell, in order (56 to 59).
    QList<int> Events() const;
    static bool IsPowerCycle(const QList<int> &events);
    static QString EventText(const QList<int> &events);
    // The switch's stop and start requests since the last clear, in order.
    QJsonArray PoeRequests();
    QString Describe();
    void Screenshot(const QString &name);

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<CSimSession> m_sim;
    std::unique_ptr<TZNmonitor> m_window;
    QTableWidget *m_table = nullptr;
    QTimer m_modalCloser;
    bool m_deviceMade = false;
};

void TestAliveCheckSim::initTestCase()
{
    if (!CSimSession::Available())
        QSKIP("needs root (network namespaces and raw capture); skipped in this unprivileged run");
    QString error;
    const QByteArray scenario = Scenario(CNetnsLink().Mac(CNetnsLink::eNear));
    QVERIFY2(StartSimWindowTest(m_home, m_modalCloser, 100, m_sim, scenario, 900, &error), qPrintable(error));
    QVERIFY(MakeDevice());

    QSettings settings;
    settings.setValue(QStringLiteral("BasicConfigInfo/MoniTimeIntSlave"), 2);
    settings.beginGroup(QStringLiteral("BasicConfigInfo"));
    settings.setValue(QStringLiteral("MoniTimeIntExecution"), 1);
    settings.setValue(QStringLiteral("MoniTimeWaitResponse"), 1);
    settings.setValue(QStringLiteral("MoniNumDownDetect"), kDownDetect);
    settings.setValue(QStringLiteral("MoniTimeStopPoe"), kStopPoeSeconds);
    settings.endGroup();

    m_window = std::make_unique<TZNmonitor>();
    m_window->resize(1600, 900);
    m_window->show();
    m_table = m_window->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    QVERIFY(m_table);
    QVERIFY2(SelectSwitch(), "the simulated switch did not come into the tree");
    // The device's row; its address is given to the store here (a device
    // that is not a switch learns it from the terminal pass, which this
    // test does not wait for), then both cells show.
    QVERIFY2(QTest::qWaitFor([&] { return DeviceRow() >= 0; }, kSettleMs), qPrintable(Describe()));
    QCOMPARE(m_window->GetCModelInfo()->SetModelDataIpAddr(kDeviceMac, kDeviceIp), 0);
    m_window->DispList(kSwitchMac);
    QVERIFY2(QTest::qWaitFor([&] { return Cell<QCheckBox>(11, "ConfirmExistCheckbox") != nullptr; }, kSettleMs),
             qPrintable(Describe()));
    QVERIFY(Cell<QPushButton>(12, "PoeStopbutton"));
}

// The device: a namespace with d1, its peer in the window's namespace, and
// a permanent neighbour entry (the pings still leave while d1 is down).
bool TestAliveCheckSim::MakeDevice()
{
    const QString ns = DeviceNamespace();
    const QString near = NearDeviceLink();
    Run(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("del"), ns});   // left by a crash
    if (!Run(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("add"), ns}))
        return false;
    m_deviceMade = true;
    const QList<QStringList> steps = {
        {QStringLiteral("link"), QStringLiteral("add"), near, QStringLiteral("type"), QStringLiteral("veth"),
         QStringLiteral("peer"), QStringLiteral("name"), QStringLiteral("d1"), QStringLiteral("address"),
         CSimSession::MacText(kDeviceMac), QStringLiteral("netns"), ns},
        {QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.77.0.1/24"), QStringLiteral("dev"), near},
        {QStringLiteral("link"), QStringLiteral("set"), near, QStringLiteral("up")},
        {QStringLiteral("-n"), ns, QStringLiteral("addr"), QStringLiteral("add"), kDeviceIp + QStringLiteral("/24"),
         QStringLiteral("dev"), QStringLiteral("d1")},
        {QStringLiteral("-n"), ns, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
         QStringLiteral("up")},
        {QStringLiteral("-n"), ns, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("d1"),
         QStringLiteral("up")},
        {QStringLiteral("neigh"), QStringLiteral("replace"), kDeviceIp, QStringLiteral("lladdr"),
         CSimSession::MacText(kDeviceMac), QStringLiteral("dev"), near, QStringLiteral("nud"),
         QStringLiteral("permanent")},
    };
    for (const QStringList &step : steps) {
        if (!Run(QStringLiteral("ip"), step))
            return false;
    }
    return true;
}

void TestAliveCheckSim::cleanupTestCase()
{
    m_window.reset();
    Unreachable(false);   // left by a failed check; an error when there is none
    if (m_sim)
        m_sim->Stop();
    if (m_deviceMade)
        Run(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("del"), DeviceNamespace()});
}

bool TestAliveCheckSim::SelectSwitch()
{
    auto *tree = m_window->findChild<QTreeWidget *>(QStringLiteral("treeWidget"));
    QTreeWidgetItem *found = nullptr;
    if (!QTest::qWaitFor(
            [&] {
                found = nullptr;
                for (QTreeWidgetItemIterator it(tree); *it && !found; ++it) {
                    if ((*it)->data(0, Qt::UserRole).toByteArray() == kSwitchMac)
                        found = *it;
                }
                return found != nullptr;
            },
            kSettleMs))
        return false;
    tree->scrollToItem(found);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(found).center());
    return m_window->GetMacAddressSelectTree() == kSwitchMac;
}

int TestAliveCheckSim::DeviceRow() const
{
    const QString text = ConvertMacAddressToString(kDeviceMac);
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (m_table->item(row, 10) && m_table->item(row, 10)->text() == text)
            return row;
    }
    return -1;
}

QRgb TestAliveCheckSim::BadgeColour() const
{
    auto *badge = Cell<QLabel>(11, "ConfirmExistStateLabel");
    return badge ? badge->grab().toImage().pixelColor(4, 15).rgb() : 0;
}

bool TestAliveCheckSim::StoppedShown() const
{
    auto *label = Cell<QLabel>(12, "PoeStoppedLabel");
    auto *button = Cell<QPushButton>(12, "PoeStopbutton");
    return label && button && label->isVisibleTo(label->parentWidget()) && label->text() == QStringLiteral("停止中")
           && !button->isVisibleTo(button->parentWidget());
}

QList<double> TestAliveCheckSim::EchoRequests(int count, int seconds)
{
    QString text;
    if (!InDevice(QStringLiteral("tshark"),
                  {QStringLiteral("-n"), QStringLiteral("-i"), QStringLiteral("d1"), QStringLiteral("-f"),
                   QStringLiteral("icmp[icmptype] == icmp-echo"), QStringLiteral("-c"), QString::number(count),
                   QStringLiteral("-a"), QStringLiteral("duration:%1").arg(seconds), QStringLiteral("-T"),
                   QStringLiteral("fields"),
                   QStringLiteral("-e"), QStringLiteral("frame.time_epoch")},
                  &text, seconds * 1000 + 60000))
        return {};
    QList<double> times;
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        times << line.toDouble();
    return times;
}

bool TestAliveCheckSim::Hang(bool on)
{
    return InDevice(QStringLiteral("sysctl"),
                    {QStringLiteral("-q"), QStringLiteral("-w"),
                     QStringLiteral("net.ipv4.icmp_echo_ignore_all=%1").arg(on ? 1 : 0)});
}

bool TestAliveCheckSim::Unreachable(bool on)
{
    return Run(QStringLiteral("ip"), {QStringLiteral("route"), on ? QStringLiteral("replace") : QStringLiteral("del"),
                                      QStringLiteral("unreachable"), kDeviceIp + QStringLiteral("/32")});
}

bool TestAliveCheckSim::CheckRunsAndIsUp()
{
    if (!QTest::qWaitFor([this] { return Cell<QCheckBox>(11, "ConfirmExistCheckbox") != nullptr; }, kStateMs))
        return false;
    if (!Checked(11, "ConfirmExistCheckbox"))
        Cell<QCheckBox>(11, "ConfirmExistCheckbox")->click();
    return QTest::qWaitFor([this] { return BadgeIs(kUp); }, kStateMs);
}

QList<int> TestAliveCheckSim::Events() const
{
    QList<StNetworkEventInfo> events;
    m_window->GetCNetworkManager()->GetNetworkEventInfo(events);
    QList<int> out;
    for (const StNetworkEventInfo &event : qAsConst(events)) {
        const int code = event.GetCode();
        if (code >= kLost && code <= kStarted)
            out << code;
    }
    return out;
}

// Lost, stopped, then the restart and the answer again. The last two may
// come either way round: the device may answer before the window has
// recorded the switch's reply to the start.
bool TestAliveCheckSim::IsPowerCycle(const QList<int> &events)
{
    return events.size() == 4 && events.at(0) == kLost && events.at(1) == kStopped
           && ((events.at(2) == kStarted && events.at(3) == kOk) || (events.at(2) == kOk && events.at(3) == kStarted));
}

QString TestAliveCheckSim::EventText(const QList<int> &events)
{
    QStringList out;
    for (int code : events)
        out << QString::number(code);
    return out.join(QLatin1Char(' '));
}

QJsonArray TestAliveCheckSim::PoeRequests()
{
    return m_sim->PoeSupplyRequests(kSwitchName);
}

QString TestAliveCheckSim::Describe()
{
    QStringList rows;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        QStringList cells;
        for (int column : {0, 9, 10}) {
            const QTableWidgetItem *item = m_table->item(row, column);
            cells << (item ? item->text() : QStringLiteral("-"));
        }
        rows << cells.join(QLatin1Char('|'));
    }
    return QStringLiteral("selected %1; rows: %2")
        .arg(ConvertMacAddressToString(m_window->GetMacAddressSelectTree()), rows.join(QStringLiteral("; ")));
}

void TestAliveCheckSim::Screenshot(const QString &name)
{
    const QString folder = qEnvironmentVariable("TZN_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    m_window->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    // The two cells of the device's row, which may lie outside the view.
    const int row = DeviceRow();
    for (int column : {11, 12}) {
        if (QWidget *cell = row < 0 ? nullptr : m_table->cellWidget(row, column))
            cell->grab().save(QStringLiteral("%1/%2_cell%3.png").arg(folder, name).arg(column));
    }
}

// ---------------------------------------------------------------------------

// The manual button's text and the whole PoE cell fit their room.
void TestAliveCheckSim::poeCellShowsItsWholeText()
{
    auto *button = Cell<QPushButton>(12, "PoeStopbutton");
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("手動実行"));
    // The text with the style's padding (2 px 8 px) and border (1 px).
    const int textHeight = button->fontMetrics().height() + 6;
    QVERIFY2(button->sizeHint().width() <= button->width() && textHeight <= button->height(),
             qPrintable(QStringLiteral("needs %1x%2, has %3x%4")
                            .arg(button->sizeHint().width())
                            .arg(textHeight)
                            .arg(button->width())
                            .arg(button->height())));
    QWidget *cell = m_table->cellWidget(DeviceRow(), 12);
    QVERIFY2(cell->sizeHint().width() <= m_table->columnWidth(12),
             qPrintable(QStringLiteral("needs %1, has %2").arg(cell->sizeHint().width()).arg(m_table->columnWidth(12))));
}

void TestAliveCheckSim::checkingThenUpOnePingPerInterval()
{
    QVERIFY(!Cell<QCheckBox>(11, "ConfirmExistCheckbox")->isChecked());
    QVERIFY(!BadgeIs(kChecking) && !BadgeIs(kUp) && !BadgeIs(kDown));
    // The device's pings cannot be sent until the badge shows Checking: the
    // state stays unknown however long that takes, and no miss is counted
    // (a silent device would be reported lost after kDownDetect misses).
    QVERIFY(Unreachable(true));
    Cell<QCheckBox>(11, "ConfirmExistCheckbox")->click();
    QTRY_VERIFY_WITH_TIMEOUT(BadgeIs(kChecking), kStateMs);
    QVERIFY(Unreachable(false));
    QTRY_VERIFY_WITH_TIMEOUT(BadgeIs(kUp), kStateMs);
    QVERIFY(Checked(11, "ConfirmExistCheckbox"));
    QVERIFY2(!Events().contains(kLost), qPrintable(EventText(Events())));

    // One echo request per interval, not two. The wire shows when each ping
    // process sent its request: one that started late on a loaded machine
    // shortens its gap to the next (and lengthens the one before), so single
    // gaps are not judged; a thread that pinged twice per interval would make
    // most gaps short. (How few of the intervals go without a ping is
    // bench_alive_check's figure.)
    const QList<double> times = EchoRequests(6, 90);
    QVERIFY2(times.size() == 6, qPrintable(QString::number(times.size())));
    QList<double> gaps;
    for (int i = 1; i < times.size(); ++i)
        gaps << times.at(i) - times.at(i - 1);
    std::sort(gaps.begin(), gaps.end());
    QStringList gapText;
    for (double gap : qAsConst(gaps))
        gapText << QString::number(gap, 'f', 3);
    QVERIFY2(gaps.at(gaps.size() / 2) >= 0.5, qPrintable(gapText.join(QLatin1Char(' '))));
    QVERIFY(BadgeIs(kUp));
    QVERIFY2(!Events().contains(kLost), qPrintable(EventText(Events())));
    Screenshot(QStringLiteral("alive_up"));
}

void TestAliveCheckSim::autoPauseCyclesAHungDevice()
{
    QVERIFY(CheckRunsAndIsUp());
    QVERIFY(m_sim->Clear());
    const int eventsBefore = Events().size();
    auto *autoBox = Cell<QCheckBox>(12, "AutoExecCheckbox");
    QVERIFY(autoBox && autoBox->isEnabled() && !autoBox->isChecked());
    autoBox->click();
    QTRY_VERIFY_WITH_TIMEOUT(Checked(12, "AutoExecCheckbox"), kStateMs);

    // The device hangs: DOWN after the misses, and the power is cut.
    QVERIFY(Hang(true));
    QTRY_VERIFY_WITH_TIMEOUT(BadgeIs(kDown), kStateMs);
    QTRY_VERIFY_WITH_TIMEOUT(PoeRequests().size() >= 1, kStateMs);
    const QJsonObject stop = PoeRequests().at(0).toObject();
    QCOMPARE(stop.value(QStringLiteral("key")).toString(), QStringLiteral("stop-poe-supply"));
    QCOMPARE(stop.value(QStringLiteral("answer")).toString(), QStringLiteral("status 0"));
    const QJsonObject power = stop.value(QStringLiteral("power")).toObject();
    QCOMPARE(power.value(QStringLiteral("state")).toString(), QStringLiteral("down"));
    QCOMPARE(power.value(QStringLiteral("rc")).toInt(), 0);
    QCOMPARE(power.value(QStringLiteral("argv")).toArray().size(), 7);
    QTRY_VERIFY_WITH_TIMEOUT(StoppedShown(), kStateMs);
    Screenshot(QStringLiteral("alive_paused"));
    // The power cycle cures the device.
    QVERIFY(Hang(false));

    QTRY_VERIFY_WITH_TIMEOUT(PoeRequests().size() >= 2, kStateMs);
    const QString fault =
        CSimSession::PoeCycleFault(stop, PoeRequests().at(1).toObject(), kStopPoeSeconds * 1000 - 100);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QTRY_VERIFY_WITH_TIMEOUT(BadgeIs(kUp), kStateMs);
    QTRY_VERIFY_WITH_TIMEOUT(!StoppedShown(), kStateMs);
    QTRY_VERIFY_WITH_TIMEOUT(Events().mid(eventsBefore).size() >= 4, kStateMs);
    QVERIFY2(IsPowerCycle(Events().mid(eventsBefore)), qPrintable(EventText(Events().mid(eventsBefore))));
    QCOMPARE(PoeRequests().size(), 2);

    // Off again for the tests that follow.
    Cell<QCheckBox>(12, "AutoExecCheckbox")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!Checked(12, "AutoExecCheckbox"), kStateMs);
}

void TestAliveCheckSim::manualButtonCyclesAnAnsweringDevice()
{
    QVERIFY(CheckRunsAndIsUp());
    QVERIFY(m_sim->Clear());
    const int eventsBefore = Events().size();
    Cell<QPushButton>(12, "PoeStopbutton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(StoppedShown(), kStateMs);
    QTRY_VERIFY_WITH_TIMEOUT(PoeRequests().size() >= 2, kStateMs);
    QCOMPARE(PoeRequests().at(0).toObject().value(QStringLiteral("key")).toString(),
             QStringLiteral("stop-poe-supply"));
    QCOMPARE(PoeRequests().at(1).toObject().value(QStringLiteral("key")).toString(),
             QStringLiteral("start-poe-supply"));
    QTRY_VERIFY_WITH_TIMEOUT(BadgeIs(kUp), kStateMs);
    QTRY_VERIFY_WITH_TIMEOUT(!StoppedShown(), kStateMs);
    // The stop shows the answering device as lost, then the restart and its
    // answer again.
    QTRY_VERIFY_WITH_TIMEOUT(Events().mid(eventsBefore).size() >= 4, kStateMs);
    QVERIFY2(IsPowerCycle(Events().mid(eventsBefore)), qPrintable(EventText(Events().mid(eventsBefore))));
}

void TestAliveCheckSim::refusedRestartIsTriedAgain()
{
    QVERIFY(CheckRunsAndIsUp());
    QVERIFY(m_sim->Clear());
    QVERIFY(m_sim->Command(QStringLiteral("poe_start_busy %1 2").arg(kSwitchName)).value(QStringLiteral("ok")).toBool());
    const int eventsBefore = Events().size();
    Cell<QPushButton>(12, "PoeStopbutton")->click();
    // Two refused starts, the pause shown all along, then the third.
    const auto starts = [this](const QString &answer) {
        int n = 0;
        for (const QJsonValue &value : PoeRequests()) {
            const QJsonObject request = value.toObject();
            if (request.value(QStringLiteral("key")).toString() == QLatin1String("start-poe-supply")
                && request.value(QStringLiteral("answer")).toString() == answer)
                ++n;
        }
        return n;
    };
    QTRY_VERIFY_WITH_TIMEOUT(starts(QStringLiteral("status 2")) >= 1, kStateMs);
    QVERIFY(StoppedShown());
    QVERIFY(!Events().mid(eventsBefore).contains(kStarted));
    QTRY_COMPARE_WITH_TIMEOUT(starts(QStringLiteral("status 2")), 2, kStateMs);
    QVERIFY(StoppedShown());
    QTRY_COMPARE_WITH_TIMEOUT(starts(QStringLiteral("status 0")), 1, kStateMs);
    QTRY_VERIFY_WITH_TIMEOUT(!StoppedShown(), kStateMs);
    QTRY_VERIFY_WITH_TIMEOUT(BadgeIs(kUp), kStateMs);
    const QList<int> events = Events().mid(eventsBefore);
    QCOMPARE(events.count(kStopped), 1);
    QCOMPARE(events.count(kStarted), 1);
    // The refused tries kept MoniTimeStopPoe apart.
    qint64 last = -1;
    for (const QJsonValue &value : PoeRequests()) {
        const QJsonObject request = value.toObject();
        if (request.value(QStringLiteral("key")).toString() != QLatin1String("start-poe-supply"))
            continue;
        const qint64 t = request.value(QStringLiteral("t_ms")).toVariant().toLongLong();
        if (last >= 0)
            QVERIFY2(t - last >= kStopPoeSeconds * 1000 - 100, qPrintable(QString::number(t - last)));
        last = t;
    }
}

// A stop request to a switch that does not answer runs on a worker: queued
// calls reach the GUI thread while the request still waits for its answer.
void TestAliveCheckSim::windowAnswersWhileTheSwitchIsSilent()
{
    // The check is off meanwhile: its reports would change the list while
    // the request runs, and are not what is looked at here.
    QVERIFY(CheckRunsAndIsUp());
    Cell<QCheckBox>(11, "ConfirmExistCheckbox")->click();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->GetAliveCheckList().isEmpty(), kStateMs);
    QTRY_VERIFY_WITH_TIMEOUT(Cell<QPushButton>(12, "PoeStopbutton") != nullptr, kStateMs);
    QVERIFY(m_sim->Clear());
    QVERIFY(m_sim->Command(QStringLiteral("behaviour %1 silent stop-poe-supply").arg(kSwitchName))
                .value(QStringLiteral("ok"))
                .toBool());
    // The switch answers again for the tests that follow, also after a failure here.
    const auto answerAgain = qScopeGuard([this] {
        m_sim->Command(QStringLiteral("behaviour %1 normal stop-poe-supply").arg(kSwitchName));
    });
    Cell<QPushButton>(12, "PoeStopbutton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(PoeRequests().size() >= 1, kStateMs);
    QCOMPARE(PoeRequests().at(0).toObject().value(QStringLiteral("answer")).toString(), QStringLiteral("silent"));
    // The switch has the request and will not answer it: the request waits
    // out the engine's time-out and retries. A queued call reaches the GUI
    // thread meanwhile and finds the request still under way; a request made
    // on the GUI thread would have ended before the call could run. (How
    // long calls take to arrive is bench_window_responsiveness's figure.)
    bool reached = false;
    bool pending = false;
    QMetaObject::invokeMethod(
        m_window.get(),
        [&] {
            pending = m_window->IsPoeSupplyHeldOff(kSwitchMac, kPort);
            reached = true;
        },
        Qt::QueuedConnection);
    QVERIFY(QTest::qWaitFor([&] { return reached; }, kStateMs));
    QVERIFY(pending);
    // The request ends unanswered: no pause, the button back.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->IsPoeSupplyHeldOff(kSwitchMac, kPort), kStateMs);
    QVERIFY(!StoppedShown());
    // The engine's own retries only: no start follows a stop that failed.
    for (const QJsonValue &value : PoeRequests()) {
        QCOMPARE(value.toObject().value(QStringLiteral("key")).toString(), QStringLiteral("stop-poe-supply"));
        QCOMPARE(value.toObject().value(QStringLiteral("answer")).toString(), QStringLiteral("silent"));
    }
    // The check on again for what follows.
    QVERIFY(CheckRunsAndIsUp());
}

// The switch names the device on another port: the same thread goes on and
// reports its next result there.
void TestAliveCheckSim::movedDeviceKeepsItsThread()
{
    QVERIFY(CheckRunsAndIsUp());
    // Only the one check runs (a check stopped earlier may still be ending).
    const auto live = [this] {
        QList<TZNmonitor::StAliveCheckEntry> out;
        for (const TZNmonitor::StAliveCheckEntry &entry : m_window->GetAliveCheckList()) {
            if (!entry.stop)
                out << entry;
        }
        return out;
    };
    QCOMPARE(live().size(), 1);
    const CPingExecuteThread *thread = live().value(0).thread;
    QSignalSpy changes(m_window.get(), &TZNmonitor::PingStateChanged);
    const QString hex = QString::fromLatin1(kDeviceMac.toHex());
    for (const QString &command :
         {QStringLiteral("neighbour %1 %2 none").arg(kSwitchName).arg(kPort),
          QStringLiteral("neighbour %1 5 %2").arg(kSwitchName, CSimSession::MacText(kDeviceMac)),
          QStringLiteral("param %1 status-port-speed index=5 5").arg(kSwitchName),
          QStringLiteral("param %1 status-macaddress-port index=%2 {\"hex\": \"\"}").arg(kSwitchName).arg(kPort),
          QStringLiteral("param %1 status-macaddress-port index=5 {\"hex\": \"%2\"}").arg(kSwitchName, hex)})
        QVERIFY2(m_sim->Command(command).value(QStringLiteral("ok")).toBool(), qPrintable(command));
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const QList<QVariant> &change : qAsConst(changes)) {
                if (change.at(1).toUInt() == 5u && change.at(2).value<ePingResultState>() == PING_STATE_UP)
                    return true;
            }
            return false;
        }(),
        kSettleMs);
    QCOMPARE(live().size(), 1);
    QCOMPARE(live().value(0).thread, thread);
    QCOMPARE(live().value(0).port, 5u);
}

TZN_TEST_MAIN(TestAliveCheckSim)
#include "tst_alive_check_sim.moc"
