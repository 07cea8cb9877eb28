// The main window as the hub of the running program: what it owns and hands
// out, its notification signals and how they reach the GUI thread, the
// start on the remembered interface, and a close while every worker runs
// (search cycle on a simulated switch, the store's threads, a firmware
// transfer). The window lives in the near namespace of a private veth link,
// so its traffic reaches only the simulated switch. Needs root.

#include "device_list_cells.h"
#include "keep_alive_state_manager.h"
#include "log_capture.h"
#include "model_info.h"
#include "network_controller.h"
#include "network_event_codes.h"
#include "network_manager.h"
#include "sim_window_start.h"
#include "snapshot.h"
#include "tznmonitor.h"

#include "test_main.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QMessageBox>
#include <QLabel>
#include <QMetaMethod>
#include <QProcess>
#include <QSettings>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>

namespace {
const QByteArray kSwitch = QByteArray::fromHex("025100000001");

// A terminal on port 5, known only from the switch's MAC table.
const QByteArray kTerminal = QByteArray::fromHex("0a00000000aa");
constexpr int kTerminalPort = 5;
const char kScenario[] = R"({"agents": [
  {"name": "core", "mac": "02:51:00:00:00:01", "model": "GRV9768-10KZ", "ports": 10, "params": [
    {"key": "status-port-speed", "value": 0},
    {"key": "status-port-speed", "index": 5, "value": 5},
    {"key": "status-macaddress-port", "value": {"hex": ""}},
    {"key": "status-macaddress-port", "index": 5, "value": {"hex": "0a00000000aa"}}]}
]})";

using Hook = std::function<void(TZNmonitor *)>;
} // namespace

// Counts the deliveries of a signal and remembers the thread they ran on.
class CProbe : public QObject
{
    Q_OBJECT
public slots:
    void Hit()
    {
        ++m_hits;
        m_ranOn = QThread::currentThread();
    }

public:
    int m_hits = 0;
    QThread *m_ranOn = nullptr;
};

Q_DECLARE_METATYPE(Hook)

class TestWindowLifecycle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void opensTheRememberedInterfaceAndOwnsItsObjects();
    void signalsExist_data();
    void signalsExist();
    void emitHooksArriveQueuedOnTheGuiThread_data();
    void emitHooksArriveQueuedOnTheGuiThread();
    void captureFailureIsShownInTheWindow();
    void aliveCheckReportsOnTheGuiThread();
    void closeDuringSnapshotSaveAsksFirst();
    void closeWithEveryWorkerRunning();

private:
    // Until the search cycle has brought the switch into the network model
    // and the store.
    void WaitForSwitch();
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<CSimSession> m_sim;
    std::unique_ptr<TZNmonitor> m_window;
    QTimer m_modalCloser;
};

void TestWindowLifecycle::initTestCase()
{
    if (!CSimSession::Available())
        QSKIP("needs root (network namespaces and raw capture); skipped in this unprivileged run");
    TznLogCapture::Install();
    // The GUI thread moves into the near namespace: the window and every
    // thread it starts see only the link to the simulated switch.
    QString error;
    QVERIFY2(StartSimWindowTest(m_home, m_modalCloser, 100, m_sim, kScenario, 600, &error), qPrintable(error));
    // The PC's own address on the interface, which the window shows.
    QCOMPARE(QProcess::execute(QStringLiteral("ip"),
                               {QStringLiteral("-n"), m_sim->Link().Namespace(CNetnsLink::eNear), QStringLiteral("addr"),
                                QStringLiteral("add"), QStringLiteral("10.251.0.1/24"), QStringLiteral("dev"),
                                m_sim->NearInterface()}),
             0);
    // The alive check pings once a second.
    QSettings().setValue(QStringLiteral("MoniTimeIntExecution"), 1);
    m_window = std::make_unique<TZNmonitor>();
}

void TestWindowLifecycle::cleanupTestCase()
{
    m_window.reset();
    if (m_sim)
        m_sim->Stop();
    TznLogCapture::Restore();
}

void TestWindowLifecycle::opensTheRememberedInterfaceAndOwnsItsObjects()
{
    TZNmonitor *window = m_window.get();
    QCOMPARE(TZNmonitor::GetInstance(), window);
    QCOMPARE(CMainWindowServices::GetServices(), static_cast<CMainWindowServices *>(window));
    QVERIFY(window->GetCModelInfo());
    QCOMPARE(window->GetDeviceInfoStore(), static_cast<CDeviceInfoStore *>(window->GetCModelInfo()));
    QVERIFY(window->GetCNetworkController());
    QVERIFY(window->GetCNetworkManager());
    QCOMPARE(window->GetNetworkSearchSwitchSource(),
             static_cast<CNetworkSearchSwitchSource *>(window->GetCNetworkManager()));
    QVERIFY(window->GetCKeepAliveStateManager());

    // The one usable interface of the namespace, chosen and open.
    auto *box = window->findChild<QComboBox *>(QStringLiteral("comboBoxNetworkIF"));
    QVERIFY(box);
    QCOMPARE(box->count(), 1);
    QCOMPARE(box->currentText(), m_sim->NearInterface());
    QCOMPARE(box->currentData(Qt::UserRole).toByteArray(), m_sim->NearMac());
    QCOMPARE(box->currentData(Qt::UserRole + 1).toString(), m_sim->NearInterface());
    QCOMPARE(window->GetDeviceNameNetworkIF(), m_sim->NearInterface());
    QCOMPARE(window->GetMacAddressNetworkIFArray(), m_sim->NearMac());
    QVERIFY2(window->GetCaptureProblem().isEmpty(), qPrintable(window->GetCaptureProblem()));
    auto *address = window->findChild<QLabel *>(QStringLiteral("label_IpAddr"));
    QVERIFY(address);
    QCOMPARE(address->text(), QStringLiteral("10.251.0.1"));

    // The selection that workers read is the copy the GUI thread wrote.
    window->SetSelectedMacAddress(kSwitch);
    window->SetMACAddressNearestNode(kSwitch);
    QByteArray selected;
    QByteArray nearest;
    std::thread reader([&] {
        selected = window->GetSelectedMacAddress();
        nearest = window->GetMACAddressNearestNode();
    });
    reader.join();
    QCOMPARE(selected, kSwitch);
    QCOMPARE(nearest, kSwitch);
    window->SetSelectedMacAddress(QByteArray());
}

void TestWindowLifecycle::signalsExist_data()
{
    QTest::addColumn<QByteArray>("signature");
    for (const char *signature :
         {"quit()", "NotifyDetailDevInfoUpdate()", "NotifyNetworkStateUpdate()", "NotifyConnectPortInfoUpdate()",
          "NotifyDANTEInfoUpdate()", "NotifyDanteClockStatus()", "NotifyWirelessAPInfoUpdate()",
          "NotifyConnectDeviceDetailInfoGetComplete()", "NotifySnapshotFileSaveComplete()",
          "NotifyNotifyMessageDispRequest()", "NotifyHistoryMessageDispRequest()", "NotifyListUpdateRequest()",
          "NotifyIpAddrTebleUpdate()", "NotifyConfirmExecutionStateUpdate(QByteArray)",
          "RequestConfirmExecutionThreadInfChange(QByteArray,QByteArray,uint)", "UpdateSlaveListData()",
          "UpdateFuncStatus()", "NotifyIpAddrSettingChange(QByteArray,QString)",
          "NotifyInformationDeviceSelectTree()"})
        QTest::newRow(signature) << QByteArray(signature);
}

void TestWindowLifecycle::signalsExist()
{
    QFETCH(QByteArray, signature);
    const QMetaObject &meta = TZNmonitor::staticMetaObject;
    const int index = meta.indexOfSignal(signature.constData());
    QVERIFY2(index >= meta.methodOffset(), signature.constData());
    QCOMPARE(meta.method(index).methodType(), QMetaMethod::Signal);
}

void TestWindowLifecycle::emitHooksArriveQueuedOnTheGuiThread_data()
{
    QTest::addColumn<Hook>("hook");
    QTest::addColumn<QByteArray>("signal");
    const QByteArray mac = kSwitch;
    QTest::newRow("network state") << Hook([](TZNmonitor *w) { w->EmitNotifyNetworkStateUpdate(); })
                                   << QByteArray(SIGNAL(NotifyNetworkStateUpdate()));
    QTest::newRow("message area") << Hook([](TZNmonitor *w) { w->EmitNotifyNotifyMessageDispRequest(); })
                                  << QByteArray(SIGNAL(NotifyNotifyMessageDispRequest()));
    QTest::newRow("history area") << Hook([](TZNmonitor *w) { w->EmitNotifyHistoryMessageDispRequest(); })
                                  << QByteArray(SIGNAL(NotifyHistoryMessageDispRequest()));
    QTest::newRow("dante info") << Hook([](TZNmonitor *w) { w->EmitNotifyDANTEInfoUpdate(); })
                                << QByteArray(SIGNAL(NotifyDANTEInfoUpdate()));
    QTest::newRow("device list") << Hook([](TZNmonitor *w) { w->EmitNotifyListUpdateRequest(); })
                                 << QByteArray(SIGNAL(NotifyListUpdateRequest()));
    QTest::newRow("ports") << Hook([](TZNmonitor *w) { w->EmitNotifyConnectPortInfoUpdate(); })
                           << QByteArray(SIGNAL(NotifyConnectPortInfoUpdate()));
    QTest::newRow("ip address") << Hook([mac](TZNmonitor *w) {
        w->EmitNotifyIpAddrSettingChange(mac, QStringLiteral("192.168.0.9"));
    }) << QByteArray(SIGNAL(NotifyIpAddrSettingChange(QByteArray, QString)));
    QTest::newRow("detail") << Hook([](TZNmonitor *w) { w->EmitNotifyDetailDevInfoUpdate(); })
                            << QByteArray(SIGNAL(NotifyDetailDevInfoUpdate()));
    QTest::newRow("access point") << Hook([](TZNmonitor *w) { w->EmitNotifyWirelessAPInfoUpdate(); })
                                  << QByteArray(SIGNAL(NotifyWirelessAPInfoUpdate()));
    QTest::newRow("dante clock") << Hook([](TZNmonitor *w) { w->EmitNotifyDanteClockStatus(); })
                                 << QByteArray(SIGNAL(NotifyDanteClockStatus()));
    QTest::newRow("alive check moved") << Hook([mac](TZNmonitor *w) {
        w->EmitRequestConfirmExecutionThreadInfChange(mac, mac, 3);
    }) << QByteArray(SIGNAL(RequestConfirmExecutionThreadInfChange(QByteArray, QByteArray, uint)));
}

void TestWindowLifecycle::emitHooksArriveQueuedOnTheGuiThread()
{
    QFETCH(Hook, hook);
    QFETCH(QByteArray, signal);
    TZNmonitor *window = m_window.get();
    const QMetaObject *meta = window->metaObject();
    const QMetaMethod method =
        meta->method(meta->indexOfSignal(QMetaObject::normalizedSignature(signal.constData() + 1).constData()));
    QVERIFY(method.isValid());
    // A receiver on the GUI thread, joined as the window joins its slots.
    CProbe probe;
    QVERIFY(connect(window, method, &probe, probe.metaObject()->method(probe.metaObject()->indexOfSlot("Hit()"))));
    QSignalSpy spy(window, signal.constData());

    std::thread worker([&] { hook(window); });
    worker.join();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(probe.m_hits, 0);   // not run on the worker: waiting in the GUI thread's queue
    QTRY_COMPARE(probe.m_hits, 1);
    QCOMPARE(probe.m_ranOn, QThread::currentThread());
}

void TestWindowLifecycle::captureFailureIsShownInTheWindow()
{
    TZNmonitor *window = m_window.get();
    auto *box = window->findChild<QComboBox *>(QStringLiteral("comboBoxNetworkIF"));
    QVERIFY(box);
    // An adapter that vanished between the list and the open.
    const QByteArray ghostMac = QByteArray::fromHex("02510000fffe");
    {
        const QSignalBlocker blocker(box);
        box->addItem(QStringLiteral("tznghost0"), ghostMac);
        box->setItemData(1, QStringLiteral("tznghost0"), Qt::UserRole + 1);
        box->setCurrentIndex(1);
    }
    QCOMPARE(window->ProcChangeNewtworkIF(1, ghostMac), 0);
    const QString problem = window->GetCaptureProblem();
    QVERIFY(problem.contains(QStringLiteral("tznghost0")));
    auto *shown = window->findChild<QLabel *>(QStringLiteral("labelCaptureProblem"));
    QVERIFY(shown);
    QCOMPARE(shown->text(), problem);
    QVERIFY(!window->statusBar()->isHidden());

    // Back on the real interface: capture opens and the line goes.
    {
        const QSignalBlocker blocker(box);
        box->setCurrentIndex(0);
        box->removeItem(1);
    }
    QCOMPARE(window->ProcChangeNewtworkIF(0, m_sim->NearMac()), 0);
    QVERIFY2(window->GetCaptureProblem().isEmpty(), qPrintable(window->GetCaptureProblem()));
    QVERIFY(window->statusBar()->isHidden());
    QCOMPARE(window->GetDeviceNameNetworkIF(), m_sim->NearInterface());
}

// The user switches the alive check of the terminal on in the device list:
// its ping thread reports on the GUI thread and writes the survival record.
void TestWindowLifecycle::aliveCheckReportsOnTheGuiThread()
{
    if (!QFile::exists(QString::fromLatin1(CPingExecuteThread::kDefaultPingProgram)))
        QSKIP("ping (package iputils-ping) is not installed");
    TZNmonitor *window = m_window.get();
    // The terminal's address stands in the neighbour table of the window's
    // namespace; nobody answers for it on the link, so the check reports
    // DOWN (UP where something does answer: either way one report).
    const QString address = QStringLiteral("10.251.0.2");
    QCOMPARE(QProcess::execute(QStringLiteral("ip"),
                               {QStringLiteral("-n"), m_sim->Link().Namespace(CNetnsLink::eNear),
                                QStringLiteral("neigh"), QStringLiteral("replace"), address, QStringLiteral("lladdr"),
                                CSimSession::MacText(kTerminal), QStringLiteral("dev"), m_sim->NearInterface(),
                                QStringLiteral("nud"), QStringLiteral("permanent")}),
             0);
    // The PC on port 1 puts the switch into the window's tree.
    WaitForSwitch();
    const QString agent = CSimSession::MacText(kSwitch);
    QVERIFY(m_sim->Command(QStringLiteral("neighbour %1 1 %2").arg(agent, CSimSession::MacText(m_sim->NearMac())))
                .value(QStringLiteral("ok"))
                .toBool());
    const auto unplug = qScopeGuard([&] { m_sim->Command(QStringLiteral("neighbour %1 1 none").arg(agent)); });
    window->show();
    QVERIFY(SelectInSimTree(*window, kSwitch, 30000));
    auto *table = window->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    QVERIFY(table);
    const auto aliveBox = [&] { return DeviceListCell<QCheckBox>(table, kTerminal, 11, "ConfirmExistCheckbox"); };
    // The row's cell offers the check once the refresh has found the address.
    QTRY_VERIFY_WITH_TIMEOUT(aliveBox() != nullptr, 30000);

    QList<int> states;
    bool onGuiThread = true;
    connect(window, &TZNmonitor::PingStateChanged, this,
            [&](const QByteArray &switchMac, uint port, ePingResultState state, const QByteArray &mac) {
                onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
                QCOMPARE(switchMac, kSwitch);
                QCOMPARE(port, static_cast<uint>(kTerminalPort));
                QCOMPARE(mac, kTerminal);
                states << state;
            });
    aliveBox()->click();
    QCOMPARE(window->GetAliveCheckList().size(), 1);
    QCOMPARE(QString::fromLatin1(window->GetAliveCheckList().value(0).ipAddr), address);
    QTRY_VERIFY_WITH_TIMEOUT(!states.isEmpty(), 30000);
    QVERIFY(onGuiThread);
    StModelDataInfo record;
    window->GetCModelInfo()->GetModelDataInfo(kTerminal, record);
    int position = 0;
    QVERIFY(record.FindPortSurvivalInfo(kTerminalPort, position));
    QCOMPARE(record.GetPortSurvivalInfoList().at(position).GetConfirmState(), states.last());
    // The report is an event of the history as well.
    const int code = states.last() == PING_STATE_UP ? TZN_EVT_ALIVE_OK : TZN_EVT_ALIVE_LOST;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QList<StNetworkEventInfo> events;
            window->GetCNetworkManager()->GetNetworkEventInfo(events);
            return std::any_of(events.cbegin(), events.cend(), [&](const StNetworkEventInfo &e) { return e.GetCode() == code; });
        }(),
        30000);
    disconnect(window, &TZNmonitor::PingStateChanged, this, nullptr);

    // Switched off, the thread ends and is deleted; switched on again it
    // stays running into the close below, which must join it.
    QTRY_VERIFY_WITH_TIMEOUT(aliveBox() && aliveBox()->isChecked(), 30000);
    aliveBox()->click();
    QTRY_VERIFY_WITH_TIMEOUT(window->GetAliveCheckList().isEmpty(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(aliveBox() && !aliveBox()->isChecked(), 30000);
    aliveBox()->click();
    QCOMPARE(window->GetAliveCheckList().size(), 1);
}

void TestWindowLifecycle::WaitForSwitch()
{
    CModelInfo *store = m_window->GetCModelInfo();
    CNetworkManager *manager = m_window->GetCNetworkManager();
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QList<StSlaveConnectInfo> switches;
            manager->GetSlaveConnectInfoList(switches);
            StModelDataInfo record;
            store->GetModelDataInfo(kSwitch, record);
            return switches.size() == 1 && record.GetModelName() == QLatin1String("GRV9768-10KZ");
        }(),
        20000);
}

// A close while a snapshot save refreshes the switches' terminals asks
// first; any answer but Yes keeps the window open and cancels the save.
void TestWindowLifecycle::closeDuringSnapshotSaveAsksFirst()
{
    TZNmonitor *window = m_window.get();
    CSnapshot *snapshot = window->GetCSnapshot();
    CNetworkManager *manager = window->GetCNetworkManager();
    WaitForSwitch();
    if (QTest::currentTestFailed())
        return;
    // A device on a port of the switch makes the switch a parent whose
    // terminals the refresh reads; then the switch stops answering its
    // queries, and the refresh stays in one.
    const QString agent = CSimSession::MacText(kSwitch);
    QVERIFY(m_sim->Command(QStringLiteral("neighbour %1 3 02:51:00:00:00:99").arg(agent))
                .value(QStringLiteral("ok"))
                .toBool());
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QList<StConnectInfo> links;
            manager->GetConnectInfoList(links);
            return std::any_of(links.cbegin(), links.cend(),
                               [](const StConnectInfo &l) { return l.m_parentMacAddr == kSwitch; });
        }(),
        20000);
    QVERIFY(m_sim->Command(QStringLiteral("behaviour %1 silent").arg(agent)).value(QStringLiteral("ok")).toBool());
    const auto normal = qScopeGuard([&] {
        m_sim->Command(QStringLiteral("behaviour %1 normal").arg(agent));
        m_sim->Command(QStringLiteral("neighbour %1 3 none").arg(agent));
    });
    window->show();
    QCOMPARE(snapshot->NotifySaveSnapshotFile(true), 0);
    QVERIFY(snapshot->IsSnapshotSaveRunning());

    QStringList asked;
    m_modalCloser.stop();
    QTimer answerer;
    connect(&answerer, &QTimer::timeout, this, [&asked] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        asked << box->text();
        box->button(QMessageBox::No)->click();
    });
    answerer.start(20);
    const auto closer = qScopeGuard([this] { m_modalCloser.start(100); });
    QVERIFY(!window->close());
    QCOMPARE(asked, QStringList{QStringLiteral("スナップショット機能が動作中です。アプリを終了してもよろしいですか？")});
    QVERIFY(window->isVisible());
    // The cancelled save ends as failed and writes nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!snapshot->IsSnapshotSaveRunning(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QList<StNetworkEventInfo> events;
            manager->GetNetworkEventInfo(events);
            return std::any_of(events.cbegin(), events.cend(),
                               [](const StNetworkEventInfo &e) { return e.GetCode() == EV_SNAPSHOT_SAVE_FAIL; });
        }(),
        10000);
    QVERIFY(!QFileInfo::exists(CSnapshot::SnapshotFilePath()));
}

void TestWindowLifecycle::closeWithEveryWorkerRunning()
{
    TZNmonitor *window = m_window.get();
    CModelInfo *store = window->GetCModelInfo();
    CNetworkManager *manager = window->GetCNetworkManager();
    CNetworkController *controller = window->GetCNetworkController();

    // The search cycle runs: the switch reached the network model and the
    // store on its own.
    WaitForSwitch();

    // A firmware transfer large enough to still run at the close.
    QByteArray image(8 * 1024 * 1024, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(i * 7 + 3);
    QCOMPARE(controller
                 ->StartFirmwareUpdateThread(reinterpret_cast<const uint8_t *>(kSwitch.constData()),
                                             reinterpret_cast<const uint8_t *>(image.constData()), image.size())
                 .result,
             0);
    QTRY_VERIFY_WITH_TIMEOUT(controller->RunningTransfers(reinterpret_cast<const uint8_t *>(kSwitch.constData())) > 0,
                             10000);
    QVERIFY(controller->IsFirmwareUpdateRunning());
    QVERIFY(!controller->IsFinishThread());
    QVERIFY(!store->IsFinishAllThread() || !manager->IsFinishAllThread());

    const int linesBefore = TznLogCapture::LogLines().size();
    // The closing loop ends every worker before its own limit (it logs a
    // forced end otherwise, checked below); the destructor's joins that
    // follow have a bound of their own (it ends the process otherwise).
    QVERIFY(window->close());
    m_window.reset();

    const QStringList lines = TznLogCapture::LogLines().mid(linesBefore);
    const QString all = lines.join(QLatin1Char('\n'));
    QVERIFY2(!all.contains(QStringLiteral("QThread: Destroyed while thread is still running")), qPrintable(all));
    QVERIFY2(!all.contains(QStringLiteral("3秒超えたので強制終了")), qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral("TZNmonitor::closeEvent 0x1111")), qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral("Destructor Finish")), qPrintable(all));
    QCOMPARE(TZNmonitor::GetInstance(), nullptr);
    QCOMPARE(CMainWindowServices::GetServices(), nullptr);
}

TZN_TEST_MAIN(TestWindowLifecycle)
#include "tst_window_lifecycle.moc"
