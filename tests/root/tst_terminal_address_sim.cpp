// A terminal's address through the window's own path: the window lives in
// the near namespace of a private veth link with a simulated PoE switch on
// the far end, whose MAC table names a terminal on port 3. The terminal is a
// real host that comes onto the LAN only after the window has learned it
// from the MAC table more than once (as a host switched on later does): a
// namespace of its own joined to the window's namespace by a second veth
// pair, with the terminal's MAC and an address, which the kernel of the
// window's namespace learns in its neighbour table when the test pings it
// once. After a refresh (F5) the window must show that address in its
// device list, and its alive check must run on it and report UP; when the
// host falls silent, a refresh keeps its address, and the check sees it come
// back. Its port supplies PoE and the simulator's supply feeds the host's
// link: with PoE auto pause on, a hung host is power-cycled through that
// port. Needs root.

#include "device_list_cells.h"
#include "model_info.h"
#include "network_event_codes.h"
#include "network_manager.h"
#include "sim_window_start.h"
#include "tznmonitor.h"

#include "test_main.h"

#include <QCheckBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSettings>
#include <QTableWidget>
#include <QtTest>

#include <unistd.h>

#include <memory>

namespace {

const QByteArray kSwitchMac = QByteArray::fromHex("02d000000001");
const QByteArray kTerminalMac = QByteArray::fromHex("02e000000302");
const QString kTerminalIp = QStringLiteral("10.78.0.2");
constexpr int kPort = 3;
constexpr int kStopPoeSeconds = 2;
constexpr int kLost = TZN_EVT_ALIVE_LOST;
constexpr int kStopped = TZN_EVT_POE_AUTO_STOP;
constexpr int kStarted = TZN_EVT_POE_AUTO_START;
constexpr int kSettleMs = 90000;   // discovery, the terminal pass and the refresh on a loaded machine
constexpr int kStateMs = 30000;    // a state change seen in the list

const QColor kUp(QStringLiteral("#7bdf2e"));
const QColor kDown(QStringLiteral("#F83131"));

QString TerminalNamespace()
{
    return QStringLiteral("tzn-term-%1").arg(getpid());
}

// One PoE switch: the monitoring PC a neighbour on port 1; the terminal on
// port 3, which supplies PoE, only in the switch's MAC table. The supply of
// port 3 feeds the terminal's link.
QByteArray Scenario(const QByteArray &pcMac)
{
    const QJsonArray params{
        QJsonObject{{"key", "status-port-speed"}, {"value", 0}},
        QJsonObject{{"key", "status-port-speed"}, {"index", 1}, {"value", 5}},
        QJsonObject{{"key", "status-port-speed"}, {"index", kPort}, {"value", 5}},
        QJsonObject{{"key", "status-poe-state"}, {"value", 0}},
        QJsonObject{{"key", "status-poe-state"}, {"index", kPort}, {"value", 3}},
        QJsonObject{{"key", "status-macaddress-port"}, {"value", QJsonObject{{"hex", ""}}}},
        QJsonObject{{"key", "status-macaddress-port"},
                    {"index", kPort},
                    {"value", QJsonObject{{"hex", QString::fromLatin1(kTerminalMac.toHex())}}}},
    };
    const QJsonObject agent{
        {"name", "poe1"},
        {"mac", CSimSession::MacText(kSwitchMac)},
        {"model", "GRV8796P-10G"},
        {"ports", 10},
        {"neighbours", QJsonObject{{"1", CSimSession::MacText(pcMac)}}},
        {"params", params},
        {"powered", QJsonObject{{QString::number(kPort),
                                 QJsonObject{{"netns", TerminalNamespace()}, {"link", "t1"}}}}},
    };
    return QJsonDocument(QJsonObject{{"agents", QJsonArray{agent}}}).toJson(QJsonDocument::Compact);
}

} // namespace

class TestTerminalAddressSim : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void terminalAddressShownAndCheckedUp();
    void silentTerminalKeepsItsAddress();
    void hungTerminalIsPowerCycled();

private:
    // "ip" inside the window's namespace.
    bool NearIp(const QStringList &args, QString *output = nullptr, int timeoutMs = 10000) const;
    bool MakeTerminal();
    bool TerminalInNeighbourTable() const;
    int TerminalRuns() const;
    QString AddressShown() const;
    QString Describe() const;
    QWidget *Cell(int column, const char *name) const
    {
        return DeviceListCell<QWidget>(m_table, kTerminalMac, column, name);
    }
    bool BadgeIs(const QColor &colour) const;
    bool TerminalLink(bool up);
    // The host stops (or starts again) answering pings.
    bool Hang(bool on);
    bool StoppedShown() const;
    // The window's alive-check and PoE pause events (56 to 59), in order.
    QList<int> Events() const;
    // The switch's stop and start requests since the last clear, in order.
    QJsonArray PoeRequests();

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<CSimSession> m_sim;
    std::unique_ptr<TZNmonitor> m_window;
    QTableWidget *m_table = nullptr;
    QTimer m_modalCloser;
    bool m_terminalMade = false;
};

void TestTerminalAddressSim::initTestCase()
{
    if (!CSimSession::Available())
        QSKIP("needs root (network namespaces and raw capture); skipped in this unprivileged run");
    QString error;
    const QByteArray scenario = Scenario(CNetnsLink().Mac(CNetnsLink::eNear));
    QVERIFY2(StartSimWindowTest(m_home, m_modalCloser, 100, m_sim, scenario, 900, &error), qPrintable(error));

    QSettings settings;
    settings.setValue(QStringLiteral("BasicConfigInfo/MoniTimeIntSlave"), 2);
    settings.beginGroup(QStringLiteral("BasicConfigInfo"));
    settings.setValue(QStringLiteral("MoniTimeIntExecution"), 1);
    settings.setValue(QStringLiteral("MoniTimeWaitResponse"), 1);
    settings.setValue(QStringLiteral("MoniTimeStopPoe"), kStopPoeSeconds);
    settings.endGroup();
}

bool TestTerminalAddressSim::NearIp(const QStringList &args, QString *output, int timeoutMs) const
{
    return CNetnsLink::RunIp(QStringList{QStringLiteral("-n"), m_sim->Link().Namespace(CNetnsLink::eNear)} + args,
                             output, timeoutMs);
}

// The terminal: a namespace with t1 (the terminal's MAC and address), its
// peer in the window's namespace. One ping from the window's namespace makes
// its kernel learn the terminal's MAC, as any traffic to it would.
bool TestTerminalAddressSim::MakeTerminal()
{
    const QString ns = TerminalNamespace();
    const QString near = QStringLiteral("tzt%1").arg(getpid() % 100000000);
    if (QFile::exists(QStringLiteral("/run/netns/") + ns))   // left by a crash
        CNetnsLink::RunIp({QStringLiteral("netns"), QStringLiteral("del"), ns});
    if (!CNetnsLink::RunIp({QStringLiteral("netns"), QStringLiteral("add"), ns}))
        return false;
    m_terminalMade = true;
    const QList<QStringList> steps = {
        {QStringLiteral("link"), QStringLiteral("add"), near, QStringLiteral("type"), QStringLiteral("veth"),
         QStringLiteral("peer"), QStringLiteral("name"), QStringLiteral("t1"), QStringLiteral("address"),
         CSimSession::MacText(kTerminalMac), QStringLiteral("netns"), ns},
        {QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.78.0.1/24"), QStringLiteral("dev"), near},
        {QStringLiteral("link"), QStringLiteral("set"), near, QStringLiteral("up")},
    };
    for (const QStringList &step : steps) {
        if (!NearIp(step))
            return false;
    }
    if (!CNetnsLink::RunIp({QStringLiteral("-n"), ns, QStringLiteral("addr"), QStringLiteral("add"),
                            kTerminalIp + QStringLiteral("/24"), QStringLiteral("dev"), QStringLiteral("t1")})
        || !TerminalLink(true))
        return false;
    // The link may take a moment to carry traffic: ping until it answers
    // (bounded by ping's own deadline).
    return CNetnsLink::RunIp({QStringLiteral("netns"), QStringLiteral("exec"),
                              m_sim->Link().Namespace(CNetnsLink::eNear), QStringLiteral("ping"), QStringLiteral("-c"),
                              QStringLiteral("1"), QStringLiteral("-w"), QStringLiteral("15"), QStringLiteral("-n"),
                              QStringLiteral("-q"), kTerminalIp},
                             nullptr, 20000)
           && TerminalInNeighbourTable();
}

// The window's namespace knows the terminal's MAC for its address.
bool TestTerminalAddressSim::TerminalInNeighbourTable() const
{
    QString neighbours;
    NearIp({QStringLiteral("neigh"), QStringLiteral("show"), kTerminalIp}, &neighbours);
    return neighbours.contains(CSimSession::MacText(kTerminalMac), Qt::CaseInsensitive);
}

void TestTerminalAddressSim::cleanupTestCase()
{
    m_window.reset();
    if (m_sim)
        m_sim->Stop();
    if (m_terminalMade)
        CNetnsLink::RunIp({QStringLiteral("netns"), QStringLiteral("del"), TerminalNamespace()});
}

QString TestTerminalAddressSim::AddressShown() const
{
    auto *label = DeviceListCell<QLabel>(m_table, kTerminalMac, 9);
    return label ? label->text() : QString();
}

QString TestTerminalAddressSim::Describe() const
{
    QStringList rows;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        QWidget *cell = m_table->cellWidget(row, 9);
        auto *label = cell ? cell->findChild<QLabel *>() : nullptr;
        const QTableWidgetItem *mac = m_table->item(row, 10);
        rows << QStringLiteral("%1 %2").arg(mac ? mac->text() : QStringLiteral("-"),
                                            label ? label->text() : QStringLiteral("-"));
    }
    return QStringLiteral("rows: ") + rows.join(QStringLiteral("; "));
}

// The highest learning count of the terminal below the switch; 0 when the
// manager does not list it.
int TestTerminalAddressSim::TerminalRuns() const
{
    QList<StTermConnectInfo> terms;
    m_window->GetCNetworkManager()->GetTermConnectInfoList(terms);
    int runs = 0;
    for (const StTermConnectInfo &t : qAsConst(terms)) {
        if (t.GetParentMacAddr() == kSwitchMac && t.GetMacAddr() == kTerminalMac)
            runs = qMax(runs, t.GetState());
    }
    return runs;
}

// The user starts the window and picks the switch; the terminal is learned
// twice before its host answers on the LAN. After F5 its row shows the
// address from the neighbour table, and its alive check, switched on in the
// row, pings it and shows UP; the PoE cell of its port becomes usable.
void TestTerminalAddressSim::terminalAddressShownAndCheckedUp()
{
    QVERIFY2(ShowSimWindow(m_window, QSize(1600, 900), 1, kSettleMs), "the simulated switch was not found");
    m_table = m_window->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    QVERIFY(m_table);
    QVERIFY2(SelectInSimTree(*m_window, kSwitchMac, kSettleMs), "the switch did not come into the tree");
    QVERIFY2(QTest::qWaitFor([&] { return DeviceListRow(m_table, kTerminalMac) >= 0; }, kSettleMs), qPrintable(Describe()));
    QVERIFY(TerminalRuns() >= 1);
    // A refresh learns the MAC table again: the terminal is no longer new.
    QTest::keyClick(m_window.get(), Qt::Key_F5);
    QVERIFY2(QTest::qWaitFor([&] { return TerminalRuns() >= 2; }, kSettleMs), qPrintable(Describe()));
    QCOMPARE(AddressShown(), QStringLiteral("----"));

    // The host comes up, and the user refreshes.
    QVERIFY(MakeTerminal());
    QTest::keyClick(m_window.get(), Qt::Key_F5);
    QVERIFY2(QTest::qWaitFor([&] { return AddressShown() == kTerminalIp; }, kSettleMs), qPrintable(Describe()));

    QVERIFY2(QTest::qWaitFor([&] { return Cell(11, "ConfirmExistCheckbox") != nullptr; }, kStateMs),
             qPrintable(Describe()));
    QVERIFY(Cell(12, "AutoExecCheckbox") && !Cell(12, "AutoExecCheckbox")->isEnabled());
    qobject_cast<QCheckBox *>(Cell(11, "ConfirmExistCheckbox"))->click();
    QVERIFY2(QTest::qWaitFor([&] { return BadgeIs(kUp); }, kStateMs), qPrintable(Describe()));
    auto *aliveBox = qobject_cast<QCheckBox *>(Cell(11, "ConfirmExistCheckbox"));
    QVERIFY(aliveBox && aliveBox->isChecked());
    // With the check running, PoE auto pause may be switched on.
    QVERIFY2(QTest::qWaitFor([&] { return Cell(12, "AutoExecCheckbox") && Cell(12, "AutoExecCheckbox")->isEnabled(); },
                             kStateMs),
             qPrintable(Describe()));
}

// The host stops answering (its link goes down, and with it its neighbour
// entry): a refresh meanwhile keeps its address, so that its alive check
// sees it again when it comes back.
void TestTerminalAddressSim::silentTerminalKeepsItsAddress()
{
    QVERIFY(BadgeIs(kUp));
    QVERIFY(TerminalLink(false));
    QVERIFY2(QTest::qWaitFor([&] { return BadgeIs(kDown); }, kStateMs), qPrintable(Describe()));
    QVERIFY(QTest::qWaitFor([&] { return !TerminalInNeighbourTable(); }, kStateMs));

    // The refresh learns the MAC table again and then looks the addresses up.
    const int runs = TerminalRuns();
    QTest::keyClick(m_window.get(), Qt::Key_F5);
    CNetworkManager *manager = m_window->GetCNetworkManager();
    QVERIFY2(QTest::qWaitFor([&] { return TerminalRuns() > runs && manager->CountIpAddrUpdateThread() == 0; },
                             kSettleMs),
             qPrintable(Describe()));
    // What the refresh told the window before it ended has reached it.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(AddressShown(), kTerminalIp);

    QVERIFY(TerminalLink(true));
    QVERIFY2(QTest::qWaitFor([&] { return BadgeIs(kUp); }, kStateMs), qPrintable(Describe()));
    QCOMPARE(AddressShown(), kTerminalIp);
}

bool TestTerminalAddressSim::BadgeIs(const QColor &colour) const
{
    auto *badge = qobject_cast<QLabel *>(Cell(11, "ConfirmExistStateLabel"));
    return badge && badge->grab().toImage().pixelColor(4, 15).rgb() == colour.rgb();
}

bool TestTerminalAddressSim::TerminalLink(bool up)
{
    return CNetnsLink::RunIp({QStringLiteral("-n"), TerminalNamespace(), QStringLiteral("link"), QStringLiteral("set"),
                              QStringLiteral("t1"), up ? QStringLiteral("up") : QStringLiteral("down")});
}

// The host hangs while PoE auto pause is on in its row: the check reports
// DOWN, the supply of its port stops (the simulator takes the host's link
// down) and "停止中" shows; after the pause the supply starts again, and the
// host, cured by the power cycle, answers again.
void TestTerminalAddressSim::hungTerminalIsPowerCycled()
{
    QVERIFY(BadgeIs(kUp));
    QVERIFY(m_sim->Clear());
    const auto autoOn = [this] {
        auto *box = qobject_cast<QCheckBox *>(Cell(12, "AutoExecCheckbox"));
        return box && box->isEnabled() && box->isChecked();
    };
    auto *autoBox = qobject_cast<QCheckBox *>(Cell(12, "AutoExecCheckbox"));
    QVERIFY(autoBox && autoBox->isEnabled() && !autoBox->isChecked());
    autoBox->click();
    QVERIFY2(QTest::qWaitFor(autoOn, kStateMs), qPrintable(Describe()));
    const int eventsBefore = Events().size();

    QVERIFY(Hang(true));
    QVERIFY2(QTest::qWaitFor([&] { return PoeRequests().size() >= 1; }, kStateMs), qPrintable(Describe()));
    const QJsonObject stop = PoeRequests().at(0).toObject();
    QCOMPARE(stop.value(QStringLiteral("power")).toObject().value(QStringLiteral("port")).toInt(), kPort);
    QVERIFY2(QTest::qWaitFor([&] { return StoppedShown(); }, kStateMs), qPrintable(Describe()));
    QVERIFY(BadgeIs(kDown));
    QVERIFY(Hang(false));

    QVERIFY2(QTest::qWaitFor([&] { return PoeRequests().size() >= 2; }, kStateMs), qPrintable(Describe()));
    const QString fault =
        CSimSession::PoeCycleFault(stop, PoeRequests().at(1).toObject(), kStopPoeSeconds * 1000 - 100);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY2(QTest::qWaitFor([&] { return BadgeIs(kUp) && !StoppedShown(); }, kStateMs), qPrintable(Describe()));
    const QList<int> events = Events().mid(eventsBefore);
    const int lost = events.indexOf(kLost);
    const int stopped = events.indexOf(kStopped);
    const int started = events.indexOf(kStarted);
    QVERIFY2(lost >= 0 && stopped > lost && started > stopped && events.count(kStopped) == 1,
             qPrintable(QStringLiteral("events %1").arg([&] {
                 QStringList codes;
                 for (int code : events)
                     codes << QString::number(code);
                 return codes.join(QLatin1Char(' '));
             }())));
    QCOMPARE(AddressShown(), kTerminalIp);
}

bool TestTerminalAddressSim::Hang(bool on)
{
    return CNetnsLink::RunIp({QStringLiteral("netns"), QStringLiteral("exec"), TerminalNamespace(),
                              QStringLiteral("sysctl"), QStringLiteral("-q"), QStringLiteral("-w"),
                              QStringLiteral("net.ipv4.icmp_echo_ignore_all=%1").arg(on ? 1 : 0)});
}

bool TestTerminalAddressSim::StoppedShown() const
{
    auto *label = qobject_cast<QLabel *>(Cell(12, "PoeStoppedLabel"));
    QWidget *button = Cell(12, "PoeStopbutton");
    return label && button && label->isVisibleTo(label->parentWidget()) && label->text() == QStringLiteral("停止中")
           && !button->isVisibleTo(button->parentWidget());
}

QList<int> TestTerminalAddressSim::Events() const
{
    QList<StNetworkEventInfo> events;
    m_window->GetCNetworkManager()->GetNetworkEventInfo(events);
    QList<int> out;
    for (const StNetworkEventInfo &event : qAsConst(events)) {
        if (event.GetCode() >= kLost && event.GetCode() <= kStarted)
            out << event.GetCode();
    }
    return out;
}

QJsonArray TestTerminalAddressSim::PoeRequests()
{
    return m_sim->PoeSupplyRequests(QStringLiteral("poe1"));
}

TZN_TEST_MAIN(TestTerminalAddressSim)
#include "tst_terminal_address_sim.moc"
