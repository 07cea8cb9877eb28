// The device list's alive check and PoE auto pause on a fixture network: the
// check box starts a real ping of the device (loopback addresses answer, an
// address behind a veth without a peer does not), the badge follows the
// thread's reports, and the label settings bring the checks back in a new
// window. The window's workers live in a network
// namespace of the test's own (needs root for the ping targets).

#include "fixture_window.h"

#include "keep_alive_state_manager.h"
#include "network_compare.h"
#include "network_manager.h"
#include "tzn_standard_c_lib.h"

#include "test_main.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTableWidget>
#include <QTreeWidget>

#include <algorithm>
#include <memory>

namespace {

const QString kPoeSwitch = QStringLiteral("GRV7586-5PoE");   // ports 1-4 supply PoE
constexpr int kWaitMs = 20000;

QByteArray Sw()
{
    return FixtureMac(1);
}

QByteArray Term(int n)
{
    return FixtureMac(0x20 + n);
}

bool Ip(const QStringList &args)
{
    QProcess ip;
    ip.start(QStringLiteral("ip"), args);
    return ip.waitForFinished(10000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
}

} // namespace

class TestAliveCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void badgePixels_data();
    void badgePixels();
    void checkGoesUpAndOffAgain();
    void silentDeviceGoesDown();
    void autoPauseTouchesOnlyItsOwnDevice();
    void movedDeviceKeepsItsThread();
    void moveSeenAsTheCheckStartsIsFollowed();
    void moveWhileAnOldCheckEndsIsFollowed();
    void settingsComeBackInANewWindow();

private:
    void MakeWindow();
    void ShowNetwork();
    int RowOf(const QByteArray &mac) const;
    template <class T>
    T *Cell(const QByteArray &mac, int column, const char *name) const
    {
        const int row = RowOf(mac);
        QWidget *cell = row < 0 ? nullptr : m_table->cellWidget(row, column);
        return cell ? cell->findChild<T *>(QLatin1String(name)) : nullptr;
    }
    StPortSurvivalInfo Survival(const QByteArray &mac, int port) const;
    bool Watched(const QByteArray &mac, int port) const;
    int LiveChecks() const;
    // The network's comparison sees T1 on the port (the others where
    // ShowNetwork put them) and moves T1's check there.
    int SeeTerm1On(int port);
    // T1 back on port 3 in the list, and its check off there.
    void BackToPort3();

    QTemporaryDir m_home;
    QTimer m_modalCloser;
    std::unique_ptr<CFixtureWindow> m_window;
    QTableWidget *m_table = nullptr;
    CModelInfo *m_store = nullptr;
    bool m_root = false;
};

void TestAliveCheck::initTestCase()
{
    m_root = geteuid() == 0;
    QVERIFY(PrepareWindowTest(m_home));
    if (m_root) {
        // 127.0.0.0/8 answers; 10.250.0.2 is routed into a veth whose peer
        // nobody answers for.
        QVERIFY(Ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")}));
        QVERIFY(Ip({QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("silent0"), QStringLiteral("type"),
                    QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), QStringLiteral("silent1")}));
        QVERIFY(Ip({QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.250.0.1/24"), QStringLiteral("dev"),
                    QStringLiteral("silent0")}));
        QVERIFY(Ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("silent0"), QStringLiteral("up")}));
        QVERIFY(Ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("silent1"), QStringLiteral("up")}));
    }
    connect(&m_modalCloser, &QTimer::timeout, this, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();   // the window's own boxes about the missing interface
    });
    m_modalCloser.start(50);
    QSettings settings;
    settings.beginGroup(QStringLiteral("BasicConfigInfo"));
    settings.setValue(QStringLiteral("MoniTimeIntExecution"), 1);
    settings.setValue(QStringLiteral("MoniTimeWaitResponse"), 1);
    settings.setValue(QStringLiteral("MoniNumDownDetect"), 2);
    settings.setValue(QStringLiteral("MoniTimeStopPoe"), 1);
    MakeWindow();
}

void TestAliveCheck::MakeWindow()
{
    m_window = std::make_unique<CFixtureWindow>();
    m_table = m_window->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    QVERIFY(m_table);
    m_store = m_window->GetCModelInfo();
    ShowNetwork();
}

// S1 (a PoE switch, selected) with T1 (127.0.0.1) and T2 (127.0.0.2) behind
// port 3, T3 (10.250.0.2, silent) on port 4.
void TestAliveCheck::ShowNetwork()
{
    QCOMPARE(m_store->SetModelDataModelName(Sw(), kPoeSwitch), 0);
    m_window->m_tree = {StCompareMatchInfo(Sw(), 3, Term(1), OK), StCompareMatchInfo(Sw(), 3, Term(2), OK),
                        StCompareMatchInfo(Sw(), 4, Term(3), OK)};
    const char *addresses[] = {"127.0.0.1", "127.0.0.2", "10.250.0.2"};
    for (int n = 1; n <= 3; ++n) {
        m_store->SetModelDataInfoList(Sw(), 0, Term(n));
        m_store->SetModelDataIpAddr(Term(n), QLatin1String(addresses[n - 1]));
    }
    m_store->UpdateModelLabelInfoList(m_window->m_tree);
    m_window->updateNetworkState();
    auto *combo = m_window->findChild<QComboBox *>(QStringLiteral("comboBoxReferenceNode"));
    auto *tree = m_window->findChild<QTreeWidget *>(QStringLiteral("treeWidget"));
    QVERIFY(combo && tree);
    combo->setCurrentIndex(combo->findData(Sw()));
    QCOMPARE(tree->topLevelItemCount(), 1);
    tree->setCurrentItem(tree->topLevelItem(0));
    QCOMPARE(m_window->GetSelectedMacAddress(), Sw());
    m_window->DispList(Sw());
}

void TestAliveCheck::init()
{
    if (!m_root && QByteArray(QTest::currentTestFunction()) != "badgePixels")
        QSKIP("needs root (the ping targets live in a network namespace of the test)");
}

void TestAliveCheck::cleanup()
{
    // Every check off again, and its thread gone.
    for (int n = 1; n <= 3; ++n) {
        auto *box = Cell<QCheckBox>(Term(n), 11, "ConfirmExistCheckbox");
        if (box && box->isChecked())
            box->click();
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_window->GetAliveCheckList().size(), 0, kWaitMs);
}

void TestAliveCheck::cleanupTestCase()
{
    m_window.reset();
    if (m_root)
        Ip({QStringLiteral("link"), QStringLiteral("del"), QStringLiteral("silent0")});
}

int TestAliveCheck::RowOf(const QByteArray &mac) const
{
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (m_table->item(row, 10) && m_table->item(row, 10)->text() == ConvertMacAddressToString(mac))
            return row;
    }
    return -1;
}

StPortSurvivalInfo TestAliveCheck::Survival(const QByteArray &mac, int port) const
{
    StModelDataInfo record;
    m_store->GetModelDataInfo(mac, record);
    int position = 0;
    if (!record.FindPortSurvivalInfo(port, position))
        return StPortSurvivalInfo(port, false, -1, -1, -1);
    return record.GetPortSurvivalInfoList().at(position);
}

bool TestAliveCheck::Watched(const QByteArray &mac, int port) const
{
    const QList<CKeepAliveConnectInfo> list = m_window->GetCKeepAliveStateManager()->GetKeepAliveConnectInfoList();
    return std::any_of(list.cbegin(), list.cend(), [&](const CKeepAliveConnectInfo &info) {
        return info.GetParentMacAddr() == Sw() && info.GetPort() == port && info.GetMacAddr() == mac;
    });
}

int TestAliveCheck::LiveChecks() const
{
    const auto list = m_window->GetAliveCheckList();
    return static_cast<int>(std::count_if(list.cbegin(), list.cend(), [](const auto &e) { return !e.stop; }));
}

int TestAliveCheck::SeeTerm1On(int port)
{
    m_window->m_tree = {StCompareMatchInfo(Sw(), port, Term(1), OK), StCompareMatchInfo(Sw(), 3, Term(2), OK),
                        StCompareMatchInfo(Sw(), 4, Term(3), OK)};
    QList<StCompareMatchInfo> matches = m_window->m_tree;
    return UpdateKeepAliveConnectInfo(matches);
}

void TestAliveCheck::BackToPort3()
{
    m_window->updateNetworkState();
    m_window->DispList(Sw());
    auto *box = Cell<QCheckBox>(Term(1), 11, "ConfirmExistCheckbox");
    if (box && box->isChecked())
        box->click();
    ShowNetwork();
}

void TestAliveCheck::badgePixels_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QColor>("row");
    QTest::addColumn<QColor>("edge");   // the badge's colour inside its outline
    QTest::newRow("0 on a plain row: no frame") << 0 << QColor() << QColor();
    QTest::newRow("0 on a coloured row") << 0 << QColor(244, 20, 0) << QColor(244, 20, 0);
    QTest::newRow("1 Checking") << 1 << QColor() << QColor(Qt::white);
    QTest::newRow("2 UP") << 2 << QColor() << QColor(QStringLiteral("#7bdf2e"));
    QTest::newRow("3 DOWN on a coloured row") << 3 << QColor(0, 126, 230) << QColor(QStringLiteral("#F83131"));
}

void TestAliveCheck::badgePixels()
{
    QFETCH(int, state);
    QFETCH(QColor, row);
    QFETCH(QColor, edge);
    QLabel badge;
    badge.setFixedSize(90, 30);
    QCOMPARE(m_window->DrawConfirmExistState(state, &badge, row), 0);
    const QImage image = badge.grab().toImage();
    QCOMPARE(image.size(), QSize(90, 30));
    const QColor background = row.isValid() ? row : m_table->palette().color(QPalette::Window);
    // The corner outside the rounded outline keeps the row's colour; a
    // point inside the outline away from the text shows the badge.
    QCOMPARE(image.pixelColor(0, 0).rgb(), background.rgb());
    QCOMPARE(image.pixelColor(4, 15).rgb(), (edge.isValid() ? edge : background).rgb());
    // A badge with text has pixels of another colour in its middle.
    bool text = false;
    for (int x = 20; x < 70 && !text; ++x)
        text = image.pixelColor(x, 15).rgb() != image.pixelColor(4, 15).rgb();
    QCOMPARE(text, state != 0);
    QCOMPARE(m_window->DrawConfirmExistState(state, nullptr, row), -1);
}

void TestAliveCheck::checkGoesUpAndOffAgain()
{
    auto *box = Cell<QCheckBox>(Term(1), 11, "ConfirmExistCheckbox");
    QVERIFY(box && !box->isChecked());
    QVERIFY(Cell<QLabel>(Term(1), 11, "ConfirmExistStateLabel"));
    // Without the check the PoE check box is off and disabled.
    auto *autoBox = Cell<QCheckBox>(Term(1), 12, "AutoExecCheckbox");
    QVERIFY(autoBox && !autoBox->isEnabled() && !autoBox->isChecked());

    box->click();
    StModelLabelInfo label;
    m_store->GetModelLabelInfo(Term(1), label);
    QVERIFY(label.GetConfirmExist());
    QVERIFY(Watched(Term(1), 3));
    QCOMPARE(LiveChecks(), 1);
    // Checking first (the thread writes it at its start), then UP.
    QTRY_VERIFY_WITH_TIMEOUT(Survival(Term(1), 3).GetConfirmState() >= 1, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(Survival(Term(1), 3).GetConfirmState(), 2, kWaitMs);
    QVERIFY(Survival(Term(1), 3).GetConfirmExist());
    QCOMPARE(Survival(Term(1), 3).GetPoePauseState(), 2);
    // The list is drawn again with the new state: a checked box, an
    // enabled PoE box, and the UP badge's colour.
    // The list may still show the Checking badge of an earlier redraw.
    QTRY_VERIFY_WITH_TIMEOUT(Cell<QCheckBox>(Term(1), 11, "ConfirmExistCheckbox")->isChecked(), kWaitMs);
    QVERIFY(Cell<QCheckBox>(Term(1), 12, "AutoExecCheckbox")->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(
        Cell<QLabel>(Term(1), 11, "ConfirmExistStateLabel")->grab().toImage().pixelColor(4, 15).rgb(),
        QColor(QStringLiteral("#7bdf2e")).rgb(), kWaitMs);
    // The other device behind the same port is not checked.
    QCOMPARE(Survival(Term(2), 3).GetConfirmExist(), false);

    // Off: the record returns to "not watched" at once; the thread ends.
    Cell<QCheckBox>(Term(1), 11, "ConfirmExistCheckbox")->click();
    const StPortSurvivalInfo off = Survival(Term(1), 3);
    QCOMPARE(off.GetConfirmExist(), false);
    QCOMPARE(off.GetConfirmState(), 0);
    QCOMPARE(off.GetPoePauseState(), 1);
    QCOMPARE(off.GetPoePauseValue(), 0);
    m_store->GetModelLabelInfo(Term(1), label);
    QVERIFY(!label.GetConfirmExist());
    QVERIFY(!label.GetPoePause());
    QVERIFY(!Watched(Term(1), 3));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->GetAliveCheckList().size(), 0, kWaitMs);
}

void TestAliveCheck::silentDeviceGoesDown()
{
    QSignalSpy changes(m_window.get(), &TZNmonitor::PingStateChanged);
    Cell<QCheckBox>(Term(3), 11, "ConfirmExistCheckbox")->click();
    QCOMPARE(LiveChecks(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(Survival(Term(3), 4).GetConfirmState(), 3, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!changes.isEmpty(), kWaitMs);
    QCOMPARE(changes.first().at(2).value<ePingResultState>(), PING_STATE_DOWN);
    QCOMPARE(changes.first().at(1).toUInt(), 4u);
    QTRY_VERIFY_WITH_TIMEOUT(Cell<QLabel>(Term(3), 11, "ConfirmExistStateLabel")
                                     ->grab()
                                     .toImage()
                                     .pixelColor(4, 15)
                                     .rgb()
                                 == QColor(QStringLiteral("#F83131")).rgb(),
                             kWaitMs);
}

// Two watched devices behind one port: each PoE check box switches its own
// device's pause, and only its own thread feeds the pause.
void TestAliveCheck::autoPauseTouchesOnlyItsOwnDevice()
{
    Cell<QCheckBox>(Term(1), 11, "ConfirmExistCheckbox")->click();
    Cell<QCheckBox>(Term(2), 11, "ConfirmExistCheckbox")->click();
    QCOMPARE(LiveChecks(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(Cell<QCheckBox>(Term(2), 12, "AutoExecCheckbox")
                                 && Cell<QCheckBox>(Term(2), 12, "AutoExecCheckbox")->isEnabled(),
                             kWaitMs);
    Cell<QCheckBox>(Term(2), 12, "AutoExecCheckbox")->click();
    QCOMPARE(Survival(Term(2), 3).GetPoePauseState(), 3);
    QCOMPARE(Survival(Term(1), 3).GetPoePauseState(), 2);
    StModelLabelInfo label;
    m_store->GetModelLabelInfo(Term(2), label);
    QVERIFY(label.GetPoePause());
    m_store->GetModelLabelInfo(Term(1), label);
    QVERIFY(!label.GetPoePause());
    for (const auto &entry : m_window->GetAliveCheckList()) {
        const bool feedsPause = QObject::disconnect(entry.thread, &CPingExecuteThread::PingDownStateUpdate,
                                                    m_window.get(), &TZNmonitor::pingStateDownReceived);
        QCOMPARE(feedsPause, entry.deviceMac == Term(2));
    }
    QVERIFY(Cell<QCheckBox>(Term(2), 12, "AutoExecCheckbox")->isChecked());
    QVERIFY(!Cell<QCheckBox>(Term(1), 12, "AutoExecCheckbox")->isChecked());
}

void TestAliveCheck::movedDeviceKeepsItsThread()
{
    Cell<QCheckBox>(Term(1), 11, "ConfirmExistCheckbox")->click();
    QTRY_COMPARE_WITH_TIMEOUT(Survival(Term(1), 3).GetConfirmState(), 2, kWaitMs);
    const CPingExecuteThread *thread = m_window->GetAliveCheckList().value(0).thread;
    QSignalSpy changes(m_window.get(), &TZNmonitor::PingStateChanged);
    const auto reportedOn = [&changes](uint port) {
        for (const QList<QVariant> &change : qAsConst(changes)) {
            if (change.at(1).toUInt() == port)
                return change.at(2).value<ePingResultState>() == PING_STATE_UP;
        }
        return false;
    };
    // The same thread, now on port 2, reports its next result though the
    // device stayed up; and again when it comes back.
    for (uint port : {2u, 3u}) {
        changes.clear();
        QCOMPARE(SeeTerm1On(static_cast<int>(port)), 0);
        QCOMPARE(m_window->GetAliveCheckList().size(), 1);
        QCOMPARE(m_window->GetAliveCheckList().value(0).thread, thread);
        QCOMPARE(m_window->GetAliveCheckList().value(0).port, port);
        QTRY_VERIFY_WITH_TIMEOUT(reportedOn(port), kWaitMs);
    }
}

// The network's comparison runs on its own thread and may come the moment
// the check box has put the port into the keep-alive list, before the new
// thread has pinged or even started: a device seen on another port then is
// followed all the same, not dropped as a port nobody watches.
void TestAliveCheck::moveSeenAsTheCheckStartsIsFollowed()
{
    QSignalSpy changes(m_window.get(), &TZNmonitor::PingStateChanged);
    Cell<QCheckBox>(Term(1), 11, "ConfirmExistCheckbox")->click();
    QVERIFY(Watched(Term(1), 3));
    // T1 now on port 2, as the next comparison sees it; the list shows it
    // there, so that the check can be turned off there again.
    const auto backToPort3 = qScopeGuard([this] { BackToPort3(); });
    QCOMPARE(SeeTerm1On(2), 0);
    QVERIFY(Watched(Term(1), 2));
    QVERIFY(!Watched(Term(1), 3));
    QCOMPARE(LiveChecks(), 1);
    QCOMPARE(m_window->GetAliveCheckList().value(0).port, 2u);
    QVERIFY(Survival(Term(1), 2).GetConfirmExist());
    QVERIFY(!Survival(Term(1), 3).GetConfirmExist());
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(changes.cbegin(), changes.cend(),
                                         [](const QList<QVariant> &change) {
                                             return change.at(1).toUInt() == 2u
                                                    && change.at(2).value<ePingResultState>() == PING_STATE_UP;
                                         }),
                             kWaitMs);
}

// The check turned off and at once on again: the old thread is still ending
// when the comparison moves the device. The move belongs to the live check
// alone; the old thread's end must not take the moved keep-alive entry with
// it, or the device's next move would no longer be followed.
void TestAliveCheck::moveWhileAnOldCheckEndsIsFollowed()
{
    Cell<QCheckBox>(Term(1), 11, "ConfirmExistCheckbox")->click();
    Cell<QCheckBox>(Term(1), 11, "ConfirmExistCheckbox")->click();
    Cell<QCheckBox>(Term(1), 11, "ConfirmExistCheckbox")->click();
    QCOMPARE(m_window->GetAliveCheckList().size(), 2);
    QCOMPARE(LiveChecks(), 1);
    const CPingExecuteThread *live = nullptr;
    for (const auto &entry : m_window->GetAliveCheckList()) {
        if (!entry.stop)
            live = entry.thread;
    }
    const auto backToPort3 = qScopeGuard([this] { BackToPort3(); });
    // The old thread's end is queued to this thread: it arrives after the
    // move, as it does when the comparison comes first.
    QCOMPARE(SeeTerm1On(2), 0);
    QVERIFY(Watched(Term(1), 2));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->GetAliveCheckList().size(), 1, kWaitMs);
    QCOMPARE(m_window->GetAliveCheckList().value(0).thread, live);
    QVERIFY(Watched(Term(1), 2));
    QCOMPARE(SeeTerm1On(3), 0);
    QVERIFY(Watched(Term(1), 3));
    QCOMPARE(m_window->GetAliveCheckList().value(0).port, 3u);
    QVERIFY(Survival(Term(1), 3).GetConfirmExist());
    QVERIFY(!Survival(Term(1), 2).GetConfirmExist());
}

void TestAliveCheck::settingsComeBackInANewWindow()
{
    Cell<QCheckBox>(Term(2), 11, "ConfirmExistCheckbox")->click();
    QTRY_VERIFY_WITH_TIMEOUT(Cell<QCheckBox>(Term(2), 12, "AutoExecCheckbox")->isEnabled(), kWaitMs);
    Cell<QCheckBox>(Term(2), 12, "AutoExecCheckbox")->click();
    QCOMPARE(Survival(Term(2), 3).GetPoePauseState(), 3);

    // A new window reads the label settings file and starts both again
    // when it draws the list.
    m_window.reset();
    MakeWindow();
    QCOMPARE(LiveChecks(), 1);
    QCOMPARE(m_window->GetAliveCheckList().value(0).deviceMac, Term(2));
    QCOMPARE(Survival(Term(2), 3).GetPoePauseState(), 3);
    QTRY_COMPARE_WITH_TIMEOUT(Survival(Term(2), 3).GetConfirmState(), 2, kWaitMs);
    QVERIFY(Cell<QCheckBox>(Term(2), 12, "AutoExecCheckbox")->isChecked());
    QCOMPARE(Survival(Term(1), 3).GetConfirmExist(), false);
}

TZN_TEST_MAIN(TestAliveCheck)
#include "tst_alive_check.moc"
