// The port mirroring screen opened directly with a switch's records: what it
// shows for each kind of record (ports outside the switch ignored with a log
// line), the rule that greys OK while the sniffer is the monitored port, the
// record it hands back after OK, Cancel or a closed window, the confirmation
// box; and, end to end, a port choice and "使用しない" sent through the
// settings thread to a simulated GRV6958 and read back from it.

#include "grv8675_setting_mirroring.h"
#include "ui_grv8675_setting_mirroring.h"

#include "grv8675_setting_thread.h"
#include "log_capture.h"
#include "network_controller.h"
#include "screen_host.h"
#include "setting_common.h"
#include "setting_item_tables.h"
#include "sim_rig.h"
#include "timing_slack.h"

#include "test_main.h"

#include <QComboBox>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// One agent with eight ports whose mirroring is already on. After the leading 0 the parts read
// entry count 1, sniffer 3, one monitored port, port 5, direction 0, which endToEnd reads back as
// "use=1 3:1[5/0]" before its first step.
const char kScenario[] = R"({"agents": [
  {"name": "sw58", "mac": "02:53:00:00:00:58", "model": "GRV6958P-8G", "system_name": "sw58", "ports": 8,
   "ext": [{"key": "mirroring-all", "parts": [[0, 1, 3, 1, 5, 0]]}]}
]})";

// Builds a record with at most one group. Sniffer 0 gives no group at all, even if a port is
// passed, and port 0 gives a group with an empty port list and count 0. Record(1, 3, 5, 1) becomes
// use 1 with sniffer 3 watching port 5 in direction 1.
StMirroringAll Record(int use, int sniffer = 0, int port = 0, int direction = 0)
{
    StMirroringAll r{use, {}};
    if (sniffer > 0)
        r.groups.append(StMirroringGroup{sniffer, port > 0 ? 1 : 0,
                                         port > 0 ? QList<StMirroringPort>{{port, direction}} : QList<StMirroringPort>{}});
    return r;
}

// Flattens a record into one comparable string: each group is sniffer:count[port/direction,...].
// Use 1 with sniffer 2 watching port 7 in direction 2 gives "use=1 2:1[7/2]". Without groups the
// blank after the use value stays, so the expected strings read "use=0 " with a trailing space.
QString Text(const StMirroringAll &r)
{
    QStringList groups;
    for (const StMirroringGroup &g : r.groups) {
        QStringList ports;
        for (const StMirroringPort &p : g.ports)
            ports << QStringLiteral("%1/%2").arg(p.port).arg(p.direction);
        groups << QStringLiteral("%1:%2[%3]").arg(g.snifferPort).arg(g.portCount).arg(ports.join(QLatin1Char(',')));
    }
    return QStringLiteral("use=%1 %2").arg(r.use).arg(groups.join(QLatin1Char(' ')));
}

} // namespace

// QtTest runs every slot on this one object, so a change to m_host made by one test is still there
// in the next. That is why each test sets m_portCount before it opens a screen.
class TestMirroringScreen : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void opens_data();
    void opens();
    void okGreysWhileSnifferIsMonitored();
    void handsBack_data();
    void handsBack();
    void confirmationBox();
    void endToEnd();

private:
    // Opens the screen for record, runs act once it is shown, then waits
    // for the screen to end (closing it after the bound).
    std::unique_ptr<CGRV8675SettingMirroring> Run(const StMirroringAll &record,
                                                  const std::function<void(CGRV8675SettingMirroring &)> &act);
    std::unique_ptr<CGRV8675SettingMirroring> Open(const StMirroringAll &record);
    // Row states: "r" radio enabled, "d" direction enabled, "*" checked.
    static QString Rows(const CGRV8675SettingMirroring &w);

    CScreenHost m_host;
    CSimRig m_rig;
    // Set only after both the simulator session and the controller have started, so
    // cleanupTestCase does not stop a rig that never came up.
    bool m_simReady = false;
};

void TestMirroringScreen::initTestCase()
{
    // Installed before any screen is built, because opens and okGreysWhileSnifferIsMonitored count
    // lines in the captured log.
    TznLogCapture::Install();
    RegisterSettingMetaTypes();
    m_rig.m_store.Add(m_host.m_mac, QStringLiteral("GRV6958P-8G"));
    m_rig.m_services.m_store = &m_rig.m_store;
    // The simulator is optional here: without it the setup still succeeds and the tests that only
    // open the screen can run. If it is available but fails to start, the whole class fails with
    // the error text.
    if (CSimSession::Available()) {
        QString error;
        QVERIFY2(m_rig.StartSession(kScenario, 300, &error), qPrintable(error));
        QVERIFY2(m_rig.StartController<CNetworkController>(&error), qPrintable(error));
        m_simReady = true;
    }
}

void TestMirroringScreen::cleanupTestCase()
{
    TznLogCapture::Restore();
    if (m_simReady) {
        QString error;
        QVERIFY2(m_rig.Stop(&error), qPrintable(error));
    }
}

// Builds the screen without showing it and without an event loop, which is enough to inspect the
// widgets the constructor filled in. The record travels inside a nowData_Switch.
std::unique_ptr<CGRV8675SettingMirroring> TestMirroringScreen::Open(const StMirroringAll &record)
{
    nowData_Switch sw;
    sw.SetMirroringAll(record);
    return std::make_unique<CGRV8675SettingMirroring>(nullptr, sw, nowData_Port(), &m_host);
}

// Control passes through a local event loop: the screen is shown, act is queued, the loop runs
// until the screen ends, and the hidden screen is returned so that the caller can still ask it for
// its result.
std::unique_ptr<CGRV8675SettingMirroring> TestMirroringScreen::Run(
    const StMirroringAll &record, const std::function<void(CGRV8675SettingMirroring &)> &act)
{
    nowData_Switch sw;
    sw.SetMirroringAll(record);
    QEventLoop loop;
    auto w = std::make_unique<CGRV8675SettingMirroring>(&loop, sw, nowData_Port(), &m_host);
    // Qt applies a modality change only when a window is next shown, so this has to come before
    // show().
    w->setWindowModality(Qt::ApplicationModal);
    w->show();
    CGRV8675SettingMirroring *screen = w.get();
    // A zero timer fires only when events are processed, so act runs inside the loop below with
    // the screen already shown. The references act holds stay valid because Run does not return
    // before the loop has ended.
    QTimer::singleShot(0, screen, [screen, &act] { act(*screen); });
    QTimer bound;
    bound.setSingleShot(true);
    // Keeps a screen that nobody closes from hanging the test run. The forced close hands back no
    // record, so a caller that expects one fails on GetSettingData.
    connect(&bound, &QTimer::timeout, screen, [screen] { screen->close(); });
    bound.start(int(30000 * TimingSlack()));
    // The loop is entered only while the screen is up, since a screen that has already ended could
    // not end the loop afterwards.
    if (screen->isVisible())
        loop.exec();
    return w;
}

// Gives one word per port row, port 1 first. "rd*1" is a row with both widgets enabled, checked,
// direction index 1; "--" is a row with both greyed. The direction index is printed for the
// checked row only.
QString TestMirroringScreen::Rows(const CGRV8675SettingMirroring &w)
{
    QStringList rows;
    // The first null radio pointer marks the end of the filled rows, so an 8 port switch yields
    // eight words although the arrays have room for kMaxRows.
    for (int i = 0; i < CGRV8675SettingMirroring::kMaxRows && w.m_radio[i]; ++i) {
        rows << QString(w.m_radio[i]->isEnabled() ? "r" : "-") + (w.m_direction[i]->isEnabled() ? "d" : "-")
                    + (w.m_radio[i]->isChecked() ? QStringLiteral("*%1").arg(w.m_direction[i]->currentIndex()) : "");
    }
    return rows.join(QLatin1Char(' '));
}

void TestMirroringScreen::opens_data()
{
    QTest::addColumn<StMirroringAll>("record");
    QTest::addColumn<int>("ports");
    QTest::addColumn<int>("sniffer");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("logLines");
    // With use 0 the stored group is not shown: sniffer 3 and port 5 are dropped, row 1 is checked
    // instead and every row is greyed.
    QTest::newRow("not in use") << Record(0, 3, 5, 1) << 8 << 0 << "--*0 -- -- -- -- -- -- --" << true << 0;
    // Row 3 is greyed in full because a sniffer cannot watch itself. The other radios stay
    // enabled, but only the checked row 5 has a usable direction box, set to the record's
    // direction 1.
    QTest::newRow("sniffer 3, port 5 receive")
        << Record(1, 3, 5, 1) << 8 << 3 << "r- r- -- r- rd*1 r- r- r-" << true << 0;
    // A negative use, here and in the next row, leaves everything enabled with no row checked,
    // unlike use 0, which greys the table.
    QTest::newRow("not read yet") << Record(-1) << 8 << 0 << "rd rd rd rd rd rd rd rd" << true << 0;
    QTest::newRow("read failed") << Record(-2) << 8 << 0 << "rd rd rd rd rd rd rd rd" << true << 0;
    // Without a monitored port the screen falls back to row 1 with direction 0, while row 2 is
    // greyed as the sniffer.
    QTest::newRow("sniffer without monitored port")
        << StMirroringAll{1, {StMirroringGroup{2, 0, {}}}} << 8 << 2 << "rd*0 -- r- r- r- r- r- r-" << true << 0;
    // Sniffer 30 and port 40 are each rejected against 8 ports, hence two log lines. With neither
    // left, the screen looks like one whose record holds no group.
    QTest::newRow("ports outside the switch are ignored")
        << Record(1, 30, 40, 2) << 8 << 0 << "rd rd rd rd rd rd rd rd" << true << 2;
    QTest::newRow("monitored port 0 ignored") << Record(1, 2, 0, 0) << 8 << 2 << "rd*0 -- r- r- r- r- r- r-" << true << 0;
    // The two values are checked separately: sniffer 9 is dropped with one log line and the combo
    // falls to 0, while port 4 keeps its row and direction 2.
    QTest::newRow("sniffer 9 of 8 ignored, port 4 kept")
        << Record(1, 9, 4, 2) << 8 << 0 << "r- r- r- rd*2 r- r- r- r-" << true << 1;
}

void TestMirroringScreen::opens()
{
    QFETCH(StMirroringAll, record);
    QFETCH(int, ports);
    QFETCH(int, sniffer);
    QFETCH(QString, rows);
    QFETCH(bool, ok);
    QFETCH(int, logLines);
    m_host.m_portCount = ports;
    // The lock is held only while counting. It is free again when Open runs, which may itself
    // write to the captured log.
    const auto ignoredLines = [] {
        std::lock_guard<std::mutex> guard(TznLogCapture::Lock());
        return TznLogCapture::Lines().filter(QStringLiteral("ignored")).size();
    };
    // The captured log keeps growing across rows, so only the difference to this count belongs to
    // the row under test.
    const int before = ignoredLines();
    auto w = Open(record);
    QCOMPARE(w->m_snifferCombo->currentIndex(), sniffer);
    QCOMPARE(Rows(*w), rows);
    QCOMPARE(w->m_ui->settingOK->isEnabled(), ok);
    QCOMPARE(ignoredLines() - before, logLines);
    QCOMPARE(w->windowTitle(), m_host.m_title);
    QCOMPARE(w->m_ui->itemLabel->text(), QStringLiteral("ポートミラーリング機能"));
}

// Combo index and port number are the same, because index 0 is "使用しない", whereas the row arrays
// start at 0: m_radio[6] is port 7.
void TestMirroringScreen::okGreysWhileSnifferIsMonitored()
{
    m_host.m_portCount = 8;
    auto w = Open(Record(1, 3, 5, 0));
    QPushButton *ok = w->m_ui->settingOK;
    w->m_snifferCombo->setCurrentIndex(5); // the monitored port
    QVERIFY(!ok->isEnabled());
    QVERIFY(ok->styleSheet().startsWith(QStringLiteral("color: gray;")));
    // Row 5 stays checked although both its widgets are greyed, so the conflict is still there and
    // OK must remain off.
    QCOMPARE(Rows(*w), "r- r- r- r- --*0 r- r- r-");
    w->m_snifferCombo->setCurrentIndex(0); // "使用しない" leaves OK as it is
    QVERIFY(!ok->isEnabled());
    w->m_snifferCombo->setCurrentIndex(5);
    w->m_radio[6]->setChecked(true); // another row: OK comes back
    QVERIFY(ok->isEnabled());
    QVERIFY(ok->styleSheet().startsWith(QStringLiteral("color: white;")));
    QCOMPARE(Rows(*w), "r- r- r- r- -- r- rd*0 r-");
    // The checked row cannot be unchecked by a click on it.
    w->m_radio[6]->click();
    QVERIFY(w->m_radio[6]->isChecked());

    // 30 ports: 24 rows, "使用しない" and 24 ports, and the log line.
    m_host.m_portCount = 30;
    auto big = Open(Record(0));
    QCOMPARE(big->m_ui->tableWidget_MonitoringPortInfo->rowCount(), 24);
    QCOMPARE(big->m_snifferCombo->count(), 25);
    QCOMPARE(big->m_snifferCombo->itemText(24), QStringLiteral("ポート24"));
    // Taken only after the screen is built, and released before big is destroyed because locals
    // are destroyed in reverse order.
    std::lock_guard<std::mutex> guard(TznLogCapture::Lock());
    QVERIFY(TznLogCapture::Lines().filter(QStringLiteral("maxPort is Over : 30")).size() >= 3);
}

void TestMirroringScreen::handsBack_data()
{
    QTest::addColumn<StMirroringAll>("record");
    QTest::addColumn<int>("sniffer");   // -1: leave
    QTest::addColumn<int>("row");       // -1: leave
    QTest::addColumn<int>("direction"); // -1: leave
    QTest::addColumn<QString>("end");   // ok, cancel, close
    QTest::addColumn<QString>("result"); // "" for none
    // Row index 6 is port 7, so the edits give sniffer 2, port 7, direction 2.
    QTest::newRow("port chosen") << Record(1, 3, 5, 1) << 2 << 6 << 2 << "ok" << "use=1 2:1[7/2]";
    // The screen edits a single group. Given two, it shows and returns the first, and the group of
    // sniffer 7 is lost even though the user changed nothing.
    QTest::newRow("several groups become one") << StMirroringAll{1, {StMirroringGroup{3, 1, {{5, 1}}}, StMirroringGroup{7, 1, {{8, 0}}}}}
                                               << -1 << -1 << -1 << "ok" << "use=1 3:1[5/1]";
    QTest::newRow("使用しない switches mirroring off") << Record(1, 3, 5, 1) << 0 << -1 << -1 << "ok" << "use=0 ";
    QTest::newRow("off stays off") << Record(0) << -1 << -1 << -1 << "ok" << "use=0 ";
    // With the combo left at 0, a use of -1 is returned as it came and is not turned into 0, so a
    // plain OK does not switch mirroring off. Choosing a sniffer, as in the next row, turns a
    // negative use into 1.
    QTest::newRow("never read: unchanged") << Record(-1) << -1 << -1 << -1 << "ok" << "use=-1 ";
    QTest::newRow("no row checked counts as port 1") << Record(-2) << 4 << -1 << -1 << "ok" << "use=1 4:1[1/0]";
    QTest::newRow("cancel") << Record(1, 3, 5, 1) << 2 << -1 << -1 << "cancel" << "";
    QTest::newRow("window closed") << Record(1, 3, 5, 1) << 2 << -1 << -1 << "close" << "";
}

void TestMirroringScreen::handsBack()
{
    QFETCH(StMirroringAll, record);
    QFETCH(int, sniffer);
    QFETCH(int, row);
    QFETCH(int, direction);
    QFETCH(QString, end);
    QFETCH(QString, result);
    m_host.m_portCount = 8;
    // Has to exist before Run, because clicking OK brings up the confirmation box and the click
    // does not return until the box is answered.
    CBoxAnswerer answers([](QMessageBox *) { return QMessageBox::Ok; });
    auto w = Run(record, [&](CGRV8675SettingMirroring &s) {
        if (sniffer >= 0)
            s.m_snifferCombo->setCurrentIndex(sniffer);
        if (row >= 0)
            s.m_radio[row]->setChecked(true);
        // A direction is applied to m_direction[row], so a data row that sets one must also name a
        // row; row -1 would index before the array.
        if (direction >= 0)
            s.m_direction[row]->setCurrentIndex(direction);
        if (end == QLatin1String("ok"))
            s.m_ui->settingOK->click();
        else if (end == QLatin1String("cancel"))
            s.m_ui->settingCancel->click();
        else
            s.close();
    });
    QVERIFY(!w->isVisible());
    // The 99 is a marker: it must survive when GetSettingData returns false, which shows that
    // cancel and close leave the caller's record untouched.
    StMirroringAll out{99, {}};
    QCOMPARE(w->GetSettingData(out), !result.isEmpty());
    if (!result.isEmpty())
        QCOMPARE(Text(out), result);
    else
        QCOMPARE(out.use, 99);
}

void TestMirroringScreen::confirmationBox()
{
    m_host.m_portCount = 8;
    {
    // Escape in the box leaves the screen open; then OK confirms.
    int boxes = 0;
    // Counts the boxes: the first is dismissed without a button, as Escape does, and later ones
    // get OK. The two clicks in act therefore produce two boxes, and only the second ends the
    // screen.
    CBoxAnswerer answers([&boxes](QMessageBox *) { return ++boxes == 1 ? QMessageBox::NoButton : QMessageBox::Ok; });
    bool openAfterEscape = false;
    auto w = Run(Record(1, 3, 5, 0), [&](CGRV8675SettingMirroring &s) {
        s.m_ui->settingOK->click();
        openAfterEscape = s.isVisible();
        s.m_ui->settingOK->click();
    });
    QVERIFY(openAfterEscape);
    QCOMPARE(answers.m_titles.size(), 2);
    QCOMPARE(answers.m_titles.first(), QStringLiteral("ポートミラーリング機能"));
    QCOMPARE(answers.m_texts.first(), QStringLiteral("設定を以下の通り変更します。\n実行してもよろしいですか？"));
    QCOMPARE(answers.m_details.first(), QStringLiteral("スニファポート:3\n    監視ポート:5\n    監視方向:送信, 受信"));
    QCOMPARE(answers.m_cancelShown.first(), false);
    StMirroringAll out;
    QVERIFY(w->GetSettingData(out));
    }

    // The block above has ended by now, so its answerer is gone and this one alone handles the
    // next box.
    CBoxAnswerer off([](QMessageBox *) { return QMessageBox::Ok; });
    auto w2 = Run(Record(1, 3, 5, 0), [](CGRV8675SettingMirroring &s) {
        s.m_snifferCombo->setCurrentIndex(0);
        s.m_ui->settingOK->click();
    });
    QCOMPARE(off.m_details, QStringList{QStringLiteral("使用しない")});
}

void TestMirroringScreen::endToEnd()
{
    REQUIRE_SIM();
    m_host.m_portCount = 8;
    // Must equal the MAC of sw58 in kScenario, since both the settings thread and readBack address
    // the switch by it.
    m_host.m_mac = QByteArray::fromHex("025300000058");
    nowData_Switch now;
    nowData_Port port;
    StMirroringAll edited;
    CGRV8675SettingThread thread;
    QStringList texts;
    // With this as the context object the slot runs in the test's own thread, so texts needs no
    // lock.
    connect(&thread, &CGRV8675SettingThread::MessageUpdate, this, [&texts](const QString &t) { texts << t; });
    // The thread is given pointers to now, port and edited. From here on they are shared with it,
    // and they must outlive it.
    QCOMPARE(thread.Start(&m_host, &now, &port, &edited), 0);
    const QString done = CGRV8675SettingCommon().getMessageTable(1);

    // What the switch holds, read the way the settings window reads it.
    auto readBack = [this]() {
        StBulkMirroringAll wire;
        const int ret = CMainWindowServices::RegisteredController()->GetMirroringAll(reinterpret_cast<const uint8_t *>(m_host.m_mac.constData()), &wire);
        return ret == 0 ? Text(StMirroringAll{int(wire.m_entryCount.Integer()), MirroringGroupsFromWire(wire)})
                        : QStringLiteral("read failed %1").arg(ret);
    };
    QCOMPARE(readBack(), QStringLiteral("use=1 3:1[5/0]"));
    // Seeds the local copy with what the switch holds, so the first screen opens on the true
    // state.
    now.SetMirroringAll(Record(1, 3, 5, 0));

    struct StStep
    {
        const char *name;
        std::function<void(CGRV8675SettingMirroring &)> edit;
        QString sent;     // the values of the one set, "" for none
        QString switchHolds;
    };
    // The steps build on each other: each opens with the record the previous one left in now, so
    // their order matters. The two without an edit check that an unchanged record causes no set.
    const QList<StStep> steps = {
        {"sniffer 2 watching port 7 transmit",
         [](CGRV8675SettingMirroring &s) {
             s.m_snifferCombo->setCurrentIndex(2);
             s.m_radio[6]->setChecked(true);
             s.m_direction[6]->setCurrentIndex(2);
         },
         "[null,1,2,1,7,2]", "use=1 2:1[7/2]"},
        {"OK without a change sends nothing", [](CGRV8675SettingMirroring &) {}, "", "use=1 2:1[7/2]"},
        {"使用しない", [](CGRV8675SettingMirroring &s) { s.m_snifferCombo->setCurrentIndex(0); }, "[null,0]",
         "use=0 "},
        {"off again sends nothing", [](CGRV8675SettingMirroring &) {}, "", "use=0 "},
    };
    for (const StStep &step : steps) {
        // Drops the commands recorded so far, so the sets read below come from this step alone.
        QVERIFY(m_rig.m_session.Clear());
        texts.clear();
        CBoxAnswerer answers([](QMessageBox *) { return QMessageBox::Ok; });
        auto w = Run(now.MirroringAll(), [&](CGRV8675SettingMirroring &s) {
            step.edit(s);
            s.m_ui->settingOK->click();
        });
        StMirroringAll out;
        QVERIFY2(w->GetSettingData(out), step.name);
        // The settings thread reads edited through the pointer given to Start, hence the lock
        // around the write.
        m_host.LockData();
        edited = out;
        m_host.UnlockData();
        // A queued call only posts the request. The wait below for a message is what tells that
        // the thread has finished.
        QMetaObject::invokeMethod(&thread, "execKaldoMessage_Switch", Qt::QueuedConnection, Q_ARG(int, 72),
                                  Q_ARG(QVariant, QVariant()));
        QTRY_VERIFY_WITH_TIMEOUT(!texts.isEmpty(), int(30000 * TimingSlack()));
        // The same single message is expected even when nothing was sent, so an unchanged record
        // still counts as success.
        QCOMPARE(texts, QStringList{done});
        QStringList sent;
        for (const QJsonValue &v : m_rig.m_session.Command(QStringLiteral("sets sw58")).value("sets").toArray())
            sent << CSimSession::JsonText(v.toObject().value("values"));
        // Several sets would be joined with "|" and fail the comparison, so this also checks that
        // a change goes out as one set.
        QCOMPARE(sent.join(QLatin1Char('|')), QString(step.sent).remove(QLatin1Char(' ')));
        QCOMPARE(readBack(), step.switchHolds);
        m_host.LockData();
        const StMirroringAll held = now.MirroringAll();
        m_host.UnlockData();
        // The thread must also have updated now, because the next step opens its screen from it.
        QCOMPARE(Text(held), step.switchHolds);
    }
    thread.Stop();
}

TZN_TEST_MAIN(TestMirroringScreen)
#include "tst_mirroring_screen.moc"
