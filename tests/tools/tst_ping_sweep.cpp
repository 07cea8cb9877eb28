// The ping sweep with real pings between two private network namespaces
// joined by a veth pair: the test's side (where the dialog, its threads and
// their pings run) holds 10.9.0.1/28, the far side 10.9.0.10 and 10.9.0.11;
// 10.9.5.0/24 is routed to the far side, which has no such host. Independent
// `ping -c1 -W1` runs say which addresses answer; tshark on the far end
// counts the echo requests. Covered: the listed addresses of range, single
// and network sweeps, one request per address and never more than ten in
// flight, a stop that returns at once and leaves no ping running, what is
// refused (shell text, too many addresses, networks without hosts) and what
// is asked, and the address fields' keys. Needs root.

#include "far_capture.h"
#include "main_window_services.h"
#include "netns_link.h"
#include "network_manager.h"
#include "ping_send_dialog.h"
#include "timing_slack.h"

#include "test_main.h"

#include <QApplication>
#include <QDir>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

const QString kNear = QStringLiteral("10.9.0.1");
// The order is ascending on purpose: these lists are compared directly with the results of
// Answered(), which sorts by address.
const QStringList kFarHosts{QStringLiteral("10.9.0.10"), QStringLiteral("10.9.0.11")};
const QString kRoutedNet = QStringLiteral("10.9.5.0/24");

// This supplies the services the dialog and its threads ask for, with no main window behind it.
// The test registers one instance before it opens a dialog and changes the reply wait through it.
class CSweepServices : public CMainWindowServices
{
public:
    CNetworkManager *GetCNetworkManager() const override { return m_manager; }
    int GetMoniTimeWaitResponse() const override { return m_wait.load(); }
    // Not owned; the test class holds the manager and keeps it for as long as these services are
    // registered.
    CNetworkManager *m_manager = nullptr;
    // The reply wait in seconds. It is atomic so that the test can change it while another thread
    // reads it.
    std::atomic<int> m_wait{1};
};

// The ping processes this test process started (directly, as the sweep's
// workers do), by process id.
QList<int> PingChildren()
{
    QList<int> pids;
    // Each process has a directory in /proc named after its process id, so entries that do not
    // parse as a number are skipped.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const int pid = entry.toInt(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process may end between the listing and this open. That is no error; it simply no
        // longer counts.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // "pid (comm) state ppid ..."
        const int close = text.lastIndexOf(')');
        // The command name may itself contain blanks or brackets, so the fields are counted from
        // the last closing bracket. For "4242 (ping) S 4200 ..." the text after it splits into
        // "S", "4200" and so on, which makes index 1 the parent's id.
        const QList<QByteArray> rest = text.mid(close + 2).split(' ');
        // Only direct children match; a ping started through a shell would have the shell as its
        // parent. A ping that has ended but has not been waited for still has its entry, so an
        // empty list also means that the finished ones were collected.
        if (text.contains("(ping)") && rest.size() > 1 && rest.at(1).toInt() == ::getpid())
            pids << pid;
    }
    return pids;
}

} // namespace

// The link, the manager and the services are set up once and shared by all tests, while each test
// opens its own dialog. init() restores the reply wait and empties the list of questions before
// each row. A test that changes the near address has to put the /28 back itself.
class TestPingSweep : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void sweepListsExactlyTheAnsweringAddresses_data();
    void sweepListsExactlyTheAnsweringAddresses();
    void networkSearchOnTheWire();
    void stopEndsEveryPingAtOnce();
    void pingThatCannotRunEndsTheSweepOnce();
    void shellTextIsRefusedAndRunsNothing();
    void largeSweepsAreAskedOrRefused_data();
    void largeSweepsAreAskedOrRefused();
    void networkFollowsTheInterface_data();
    void networkFollowsTheInterface();
    void addressFieldKeys();
    void rangeCountFollowsEveryChange();

private:
    bool Ip(const QStringList &args) { return CNetnsLink::RunIp(args); }
    bool SetNearAddress(const QString &addressWithPrefix);
    std::unique_ptr<PingSendDialog> OpenDialog();
    static QLineEdit *Field(PingSendDialog &d, const char *name) { return d.findChild<QLineEdit *>(name); }
    static QPushButton *Button(PingSendDialog &d, const char *name) { return d.findChild<QPushButton *>(name); }
    static QString Label(PingSendDialog &d, const char *name) { return d.findChild<QLabel *>(name)->text(); }
    static QString Results(PingSendDialog &d)
    {
        return d.findChild<QPlainTextEdit *>(QStringLiteral("textExecResult"))->toPlainText();
    }
    static void SetOctets(PingSendDialog &d, const QString &prefix, const QString &address);
    static void SetRange(PingSendDialog &d, const QString &start, const QString &end);
    // The addresses listed as having answered, in order.
    static QStringList Answered(PingSendDialog &d);
    // The addresses of the list that answer independent pings, in order.
    static QStringList IndependentAnswers(const QStringList &addresses);
    static QStringList Addresses(const QString &first, int count);
    // Answers the next large-sweep question with button (after recording its text).
    void AnswerQuestionWith(QMessageBox::StandardButton button);

    CNetnsLink m_link;
    // Made the current directory in the shell text test, so that a file created by a command that
    // did run would turn up here.
    QTemporaryDir m_dir;
    std::unique_ptr<CNetworkManager> m_manager;
    CSweepServices m_services;
    QTimer m_answerer;
    // init() does not reset this, so a test that may be asked sets its answer first through
    // AnswerQuestionWith().
    QMessageBox::StandardButton m_answer = QMessageBox::No;
    // The texts of the questions answered since init(). The tests compare the number of entries to
    // learn whether a question was shown.
    QStringList m_questions;
};

bool TestPingSweep::SetNearAddress(const QString &addressWithPrefix)
{
    const QString ns = m_link.Namespace(CNetnsLink::eNear);
    const QString dev = m_link.Interface(CNetnsLink::eNear);
    // The old address goes first, so that the interface has at most one. With an empty argument it
    // is left with none, which is the case without IPv4. The namespace is named in each command,
    // so this works both before and after the test itself has entered it.
    bool ok = Ip({QStringLiteral("-n"), ns, QStringLiteral("addr"), QStringLiteral("flush"), QStringLiteral("dev"), dev});
    if (!addressWithPrefix.isEmpty())
        ok = ok && Ip({QStringLiteral("-n"), ns, QStringLiteral("addr"), QStringLiteral("add"), addressWithPrefix,
                       QStringLiteral("dev"), dev});
    // The route to the far side's empty network follows the address.
    if (addressWithPrefix.endsWith(QLatin1String("/28")))
        ok = ok && Ip({QStringLiteral("-n"), ns, QStringLiteral("route"), QStringLiteral("replace"), kRoutedNet,
                       QStringLiteral("via"), kFarHosts.first()});
    m_manager->ClearCmdResult();
    return ok;
}

void TestPingSweep::initTestCase()
{
    // A skip in initTestCase() skips all the tests of the class, so none of them has to check for
    // root or for ping again.
    if (!CNetnsLink::HasPrivileges())
        QSKIP("network namespaces need root");
    if (!QFile::exists(QString::fromLatin1(CPingRunner::kDefaultProgram)))
        QSKIP("ping (package iputils-ping) is not installed");
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_link.Create(1500), qPrintable(m_link.ErrorText()));
    const QString near = m_link.Namespace(CNetnsLink::eNear);
    const QString far = m_link.Namespace(CNetnsLink::eFar);
    const QString farDev = m_link.Interface(CNetnsLink::eFar);
    for (const QString &host : kFarHosts)
        QVERIFY(Ip({QStringLiteral("-n"), far, QStringLiteral("addr"), QStringLiteral("add"), host + QStringLiteral("/28"),
                    QStringLiteral("dev"), farDev}));
    // The manager has to exist before SetNearAddress(), which calls it at its end.
    m_manager.reset(new CNetworkManager);
    QVERIFY(SetNearAddress(kNear + QStringLiteral("/28")));
    // Every other address of the /28 is resolved to the far end, so that its
    // echo request is on the wire (and unanswered) like the others'.
    const QString farMac = QString::fromLatin1(m_link.Mac(CNetnsLink::eFar).toHex(':'));
    // A /28 has 16 addresses. Without the network address .0, the broadcast address .15 and the
    // PC's own .1, the hosts .2 to .14 remain. Without an entry the kernel would ask for the
    // address of a silent host and, getting no answer, would not send the echo request that the
    // capture is to count.
    for (int host = 2; host <= 14; ++host)
        QVERIFY(Ip({QStringLiteral("-n"), near, QStringLiteral("neigh"), QStringLiteral("replace"),
                    QStringLiteral("10.9.0.%1").arg(host), QStringLiteral("lladdr"), farMac, QStringLiteral("dev"),
                    m_link.Interface(CNetnsLink::eNear), QStringLiteral("nud"), QStringLiteral("permanent")}));
    // The dialog, its threads and their pings live on the near side.
    QVERIFY2(m_link.Enter(CNetnsLink::eNear), qPrintable(m_link.ErrorText()));
    m_services.m_manager = m_manager.get();
    m_services.SetNetworkIF(m_link.Interface(CNetnsLink::eNear), m_link.Mac(CNetnsLink::eNear));
    CMainWindowServices::SetServices(&m_services);

    m_answerer.setInterval(20);
    // The question about a large sweep comes up while the test is still inside its mouse click.
    // This timer keeps running in the question's event loop and presses the button there; without
    // it the click would not return.
    connect(&m_answerer, &QTimer::timeout, this, [this] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (box && box->objectName() == QLatin1String("messageBoxPingManyAddresses") && box->isVisible()) {
                // The text is recorded before the click, since the click closes the box. The loop
                // is left straight afterwards because the list of windows may have changed by
                // then.
                m_questions << box->text();
                box->button(m_answer)->click();
                return;
            }
        }
    });
    m_answerer.start();
}

void TestPingSweep::cleanupTestCase()
{
    CMainWindowServices::SetServices(nullptr);
    // This also runs after initTestCase() has skipped or failed, when there may be no link to take
    // down.
    if (m_link.IsCreated())
        m_link.Destroy();
}

void TestPingSweep::init()
{
    m_services.m_wait = 1;
    m_questions.clear();
}

void TestPingSweep::cleanup()
{
    // Whatever a test did, no ping of it outlives it.
    QTRY_VERIFY_WITH_TIMEOUT(PingChildren().isEmpty(), 5000 * TimingSlack());
}

std::unique_ptr<PingSendDialog> TestPingSweep::OpenDialog()
{
    std::unique_ptr<PingSendDialog> dialog(new PingSendDialog);
    dialog->show();
    // A missing activation is only a warning, since the sweeps work without the focus. The test of
    // the field keys checks the focus itself.
    if (!QTest::qWaitForWindowActive(dialog.get()))
        qWarning("the dialog did not become active");
    return dialog;
}

void TestPingSweep::SetOctets(PingSendDialog &d, const QString &prefix, const QString &address)
{
    const QStringList octets = address.split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i)
        Field(d, qPrintable(prefix + QString::number(i + 1)))->setText(octets.value(i));
}

void TestPingSweep::SetRange(PingSendDialog &d, const QString &start, const QString &end)
{
    // A new dialog starts with the single address selected, which is why the tests of a single
    // address set only the octets. The range has to be chosen here before Execute will use the two
    // addresses.
    d.findChild<QRadioButton *>(QStringLiteral("radioButtonIpAddr2"))->setChecked(true);
    SetOctets(d, QStringLiteral("lineEditIpAddrStart"), start);
    SetOctets(d, QStringLiteral("lineEditIpAddrEnd"), end);
}

QStringList TestPingSweep::Answered(PingSendDialog &d)
{
    QStringList out;
    for (const QString &line : Results(d).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The ending is the text for "there was a reply". Lines about silence or errors do not
        // have it and are left out, so the result holds nothing but addresses that answered.
        if (line.endsWith(QStringLiteral(": 応答がありました。")))
            out << line.section(QLatin1Char(':'), 0, 0).trimmed();
    }
    // Listed as they come; compared in address order.
    std::sort(out.begin(), out.end(), [](const QString &a, const QString &b) {
        return QHostAddress(a).toIPv4Address() < QHostAddress(b).toIPv4Address();
    });
    return out;
}

QStringList TestPingSweep::IndependentAnswers(const QStringList &addresses)
{
    QStringList out;
    for (const QString &address : addresses) {
        QProcess ping;
        // The process inherits the network namespace of this thread, so it sees the same link as
        // the dialog's pings. The addresses are tried one after another, and each silent one costs
        // the full second.
        ping.start(QStringLiteral("ping"), {QStringLiteral("-c1"), QStringLiteral("-W1"), address});
        if (ping.waitForFinished(10000) && ping.exitStatus() == QProcess::NormalExit && ping.exitCode() == 0)
            out << address;
    }
    return out;
}

QStringList TestPingSweep::Addresses(const QString &first, int count)
{
    QStringList out;
    const QString prefix = first.section(QLatin1Char('.'), 0, 2);
    const int last = first.section(QLatin1Char('.'), 3, 3).toInt();
    for (int i = 0; i < count; ++i)
        out << QStringLiteral("%1.%2").arg(prefix).arg(last + i);
    return out;
}

void TestPingSweep::AnswerQuestionWith(QMessageBox::StandardButton button)
{
    m_answer = button;
}

void TestPingSweep::sweepListsExactlyTheAnsweringAddresses_data()
{
    QTest::addColumn<bool>("single");
    QTest::addColumn<QString>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("singleText"); // for a single address: the text after it

    QTest::newRow("range with the two hosts") << false << "10.9.0.8" << 5 << kFarHosts << "";
    QTest::newRow("range behind a route, no such host") << false << "10.9.5.5" << 3 << QStringList() << "";
    QTest::newRow("single, answering") << true << "10.9.0.11" << 1 << QStringList{"10.9.0.11"}
                                       << "応答がありました。";
    // Silence is reported for a single address only, and is no error.
    QTest::newRow("single, silent") << true << "10.9.5.7" << 1 << QStringList() << "応答がありませんでした。";
}

void TestPingSweep::sweepListsExactlyTheAnsweringAddresses()
{
    QFETCH(bool, single);
    QFETCH(QString, first);
    QFETCH(int, count);
    QFETCH(QStringList, expected);
    QFETCH(QString, singleText);
    const QStringList addresses = Addresses(first, count);
    // The link itself is checked first. If ping run by hand disagrees with the table, the test
    // stops here and the dialog is not blamed for it.
    QCOMPARE(IndependentAnswers(addresses), expected);

    std::unique_ptr<PingSendDialog> dialog = OpenDialog();
    if (single)
        SetOctets(*dialog, QStringLiteral("lineEditIpAddr"), first);
    else
        SetRange(*dialog, first, addresses.last());
    QTest::mouseClick(Button(*dialog, "pushButtonPingExec"), Qt::LeftButton);
    QCOMPARE(dialog->GetPingStatus(), single ? PING_STATUS_SINGLE : PING_STATUS_RANGE);
    QTRY_COMPARE_WITH_TIMEOUT(Button(*dialog, "pushButtonPingExec")->text(), QStringLiteral("停止"), 20000);
    // The dialog goes back to idle when the last result is in, so the results and the count are
    // complete from here on.
    QTRY_COMPARE_WITH_TIMEOUT(dialog->GetPingStatus(), PING_STATUS_IDLE, 20000 * TimingSlack());
    QCOMPARE(Answered(*dialog), expected);
    if (single) {
        const QString line = Results(*dialog);
        QCOMPARE(line.section(QLatin1Char(':'), 0, 0).trimmed(), first);
        // The part after the first colon still begins with the blank that follows it, hence the
        // blank in the expected text.
        QCOMPARE(line.section(QLatin1Char(':'), 1), QLatin1Char(' ') + singleText);
    } else {
        // Both places take the same number, so a range of 5 has to end as "5 / 5 (100%)". The
        // count covers the silent addresses too, although the result list names only those that
        // answered.
        QCOMPARE(Label(*dialog, "labelIpAddrCount"), QStringLiteral("%1 / %1 (100%)").arg(count));
        QCOMPARE(Results(*dialog).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), expected.size());
    }
    QTRY_COMPARE_WITH_TIMEOUT(Button(*dialog, "pushButtonPingExec")->text(), QStringLiteral("実行"), 20000);
}

void TestPingSweep::networkSearchOnTheWire()
{
    CFarCapture capture;
    QString error;
    // The order of the fields fixes the columns read below: 0 is the time, 1 the ICMP type, 2 the
    // source and 3 the destination. The duration makes tshark end by itself after 300 seconds if
    // the test does not get to Finish().
    QVERIFY2(capture.Start(m_link, QStringLiteral("icmp[icmptype] == icmp-echo or icmp[icmptype] == icmp-echoreply"),
                           {QStringLiteral("frame.time_epoch"), QStringLiteral("icmp.type"), QStringLiteral("ip.src"),
                            QStringLiteral("ip.dst")},
                           &error, {QStringLiteral("-a"), QStringLiteral("duration:300")}),
             qPrintable(error));

    std::unique_ptr<PingSendDialog> dialog = OpenDialog();
    QCOMPARE(Label(*dialog, "labelAffiliationNetwork"), QStringLiteral("10.9.0.0/28"));
    QCOMPARE(Label(*dialog, "labelSearchCount"), QStringLiteral("14"));
    QTest::mouseClick(Button(*dialog, "pushButtonNetworkSearch"), Qt::LeftButton);
    QCOMPARE(dialog->GetPingStatus(), PING_STATUS_NETWORK_SEARCH);
    QTRY_COMPARE_WITH_TIMEOUT(dialog->GetPingStatus(), PING_STATUS_IDLE, 30000 * TimingSlack());
    QCOMPARE(Label(*dialog, "labelSearchCount"), QStringLiteral("14 / 14 (100%)"));
    // The capture has to end before IndependentAnswers() runs. Its pings go to the same addresses
    // and would appear as second requests.
    QVERIFY2(capture.Finish(&error), qPrintable(error));
    // The PC's own address is one of the hosts, and answers too.
    QCOMPARE(Answered(*dialog), IndependentAnswers(Addresses(QStringLiteral("10.9.0.1"), 14)));
    QCOMPARE(Answered(*dialog), QStringList{kNear} + kFarHosts);

    // One echo request per host address; a request is in flight until its
    // reply, or for the reply wait (1 s) when none comes.
    QMap<QString, int> requests;
    // Each ping becomes two events, +1 when its request is seen and -1 when it ends. Sorted by
    // time, their running sum is the number of pings in flight.
    QList<QPair<double, int>> changes; // time, +1 / -1
    for (const QStringList &row : capture.Rows()) {
        const double t = row.value(0).toDouble();
        // ICMP type 8 is an echo request and type 0 an echo reply.
        if (row.value(1) == QLatin1String("8")) {
            ++requests[row.value(3)];
            changes << qMakePair(t, +1);
            // Only the two far hosts send a reply that can mark the end. For a silent address the
            // end is set 0.98 s after the request, a little under the wait of 1 s, so that a ping
            // started in the slot just freed is not counted on top of the old one.
            if (!kFarHosts.contains(row.value(3)))
                changes << qMakePair(t + 0.98, -1); // a silent ping ends after its wait
        } else if (row.value(1) == QLatin1String("0")) {
            changes << qMakePair(t, -1);
        }
    }
    QCOMPARE(requests.keys().size(), 13); // the PC's own address is not on the wire
    for (int host = 1; host <= 14; ++host)
        QCOMPARE(requests.value(QStringLiteral("10.9.0.%1").arg(host)), host == 1 ? 0 : 1);
    // At equal times the -1 sorts before the +1, so a ping ending at the moment another starts
    // does not raise the peak.
    std::sort(changes.begin(), changes.end(), [](const QPair<double, int> &a, const QPair<double, int> &b) {
        return a.first < b.first || (a.first == b.first && a.second < b.second);
    });
    int inFlight = 0;
    int most = 0;
    for (const auto &change : qAsConst(changes)) {
        // With +1, +1, -1, +1 the sum runs 1, 2, 1, 2 and the peak is 2.
        inFlight += change.second;
        most = std::max(most, inFlight);
    }
    qInfo("most echo requests in flight: %d", most);
    // The lower bound matters as well: a sweep that sent its pings strictly one after another
    // would stay within ten, but would reach a peak of only 1.
    QVERIFY2(most <= 10 && most >= 2, qPrintable(QString::number(most)));
}

void TestPingSweep::stopEndsEveryPingAtOnce()
{
    // The longest reply wait: without the stop, these pings would run for a
    // minute, so any that ends well before that was ended by the stop.
    m_services.m_wait = 60;
    // Half of the 60 second wait. This limit allows for a slow machine and still cannot be met by
    // pings that simply ran out their time.
    constexpr int kEndedByTheStopMs = 30000;
    std::unique_ptr<PingSendDialog> dialog = OpenDialog();
    SetRange(*dialog, QStringLiteral("10.9.5.1"), QStringLiteral("10.9.5.200"));
    QTest::mouseClick(Button(*dialog, "pushButtonPingExec"), Qt::LeftButton);
    // With 200 silent addresses and a long wait no ping ends by itself, so the number of processes
    // settles at the limit of ten. Stopping from this state means that all ten slots are in use.
    QTRY_COMPARE_WITH_TIMEOUT(PingChildren().size(), 10, 10000 * TimingSlack());
    // The pointer turns null when the thread object is deleted, which lets the test see the
    // deletion without touching an object that is gone.
    QPointer<CPingCollectorThread> collector = dialog->findChild<CPingCollectorThread *>();
    QVERIFY(collector);

    // The click returns with the dialog idle: the window does not wait for
    // the threads (how long the click takes is bench_ping_sweep's figure).
    QTest::mouseClick(Button(*dialog, "pushButtonPingExec"), Qt::LeftButton);
    QCOMPARE(dialog->GetPingStatus(), PING_STATUS_IDLE);
    QTRY_VERIFY_WITH_TIMEOUT(PingChildren().isEmpty(), kEndedByTheStopMs);
    QTRY_VERIFY_WITH_TIMEOUT(collector.isNull(), kEndedByTheStopMs);
    // Stopped pings must not be reported as silent or as errors. The count stays at 0 of 200 for
    // the same reason.
    QCOMPARE(Results(*dialog), QString());
    QCOMPARE(Label(*dialog, "labelIpAddrCount"), QStringLiteral("0 / 200 (0%)"));

    // Closing the dialog during a sweep stops it just as well.
    QTest::mouseClick(Button(*dialog, "pushButtonPingExec"), Qt::LeftButton);
    // The range is still in the fields, so the same click starts the sweep afresh, and ten pings
    // have to be running before the dialog is closed.
    QTRY_COMPARE_WITH_TIMEOUT(PingChildren().size(), 10, 10000 * TimingSlack());
    collector = dialog->findChild<CPingCollectorThread *>();
    QTest::mouseClick(Button(*dialog, "pushButtonClose"), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->GetPingStatus(), PING_STATUS_IDLE);
    // The dialog is destroyed while its pings may still be ending. The waits below check that the
    // threads finish their work and are deleted without it.
    dialog.reset();
    QTRY_VERIFY_WITH_TIMEOUT(PingChildren().isEmpty(), kEndedByTheStopMs);
    QTRY_VERIFY_WITH_TIMEOUT(collector.isNull(), kEndedByTheStopMs);
}

void TestPingSweep::pingThatCannotRunEndsTheSweepOnce()
{
    // No route at all: ping fails on its own (exit status 2, "Network is
    // unreachable") for every address, which says nothing about the hosts.
    std::unique_ptr<PingSendDialog> dialog = OpenDialog();
    // These addresses lie outside the /28 and outside the routed network, and the near side has no
    // default route.
    SetRange(*dialog, QStringLiteral("10.77.0.1"), QStringLiteral("10.77.0.100"));
    QTest::mouseClick(Button(*dialog, "pushButtonPingExec"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(dialog->GetPingStatus(), PING_STATUS_IDLE, 10000 * TimingSlack());
    QTRY_VERIFY_WITH_TIMEOUT(PingChildren().isEmpty(), 10000 * TimingSlack());
    // Several pings are in flight when the first one fails, and their results may still be waiting
    // in the event queue. They are delivered here, so that a second error line would be counted
    // below.
    QCoreApplication::processEvents(); // results still queued would show now
    const QStringList lines = Results(*dialog).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line for 100 addresses: the first failure ends the sweep, and the others are not
    // repeated to the user.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(QStringLiteral(": 内部エラーが発生しました。 (/bin/ping failed with exit status 2")),
             qPrintable(lines.first()));
    QVERIFY(Label(*dialog, "labelIpAddrCount") != QStringLiteral("100 / 100 (100%)"));
}

void TestPingSweep::shellTextIsRefusedAndRunsNothing()
{
    const QString before = QDir::currentPath();
    // If the text reached a shell, touch would create the file x in the current directory.
    // Changing to the private directory makes that visible to the check near the end.
    QVERIFY(QDir::setCurrent(m_dir.path()));
    std::unique_ptr<PingSendDialog> dialog = OpenDialog();
    // Pasted or set text bypasses the fields' number check.
    Field(*dialog, "lineEditIpAddr1")->setText(QStringLiteral("1.2.3.4; touch x"));
    Field(*dialog, "lineEditIpAddr2")->setText(QStringLiteral("1"));
    Field(*dialog, "lineEditIpAddr3")->setText(QStringLiteral("1"));
    Field(*dialog, "lineEditIpAddr4")->setText(QStringLiteral("1"));
    QTest::mouseClick(Button(*dialog, "pushButtonPingExec"), Qt::LeftButton);
    QCOMPARE(dialog->GetPingStatus(), PING_STATUS_IDLE);
    QCOMPARE(Results(*dialog), QStringLiteral("IPアドレスまたはIPアドレス範囲が不正です"));
    // The dialog refused the text before it created a thread, so there is no collector among its
    // children.
    QVERIFY(!dialog->findChild<CPingCollectorThread *>());

    // The collector refuses it too: nothing runs, and the sweep is over.
    CPingCollectorThread collector(nullptr);
    QSignalSpy one(&collector, &CPingCollectorThread::signalPingDoneOne);
    QSignalSpy all(&collector, &CPingCollectorThread::signalPingDoneAll);
    collector.start();
    // The text is refused both as a single address and as a range, each time by a fresh collector
    // so that one signal per attempt can be counted.
    for (const auto &status : {PING_STATUS_SINGLE, PING_STATUS_RANGE}) {
        CPingCollectorThread c(nullptr);
        QSignalSpy done(&c, &CPingCollectorThread::signalPingDoneAll);
        c.start();
        // A direct call runs the slot in this thread, and the spy records the signal as it is
        // emitted. The count can therefore be checked on the next line without an event loop.
        c.slotSetPingData(QVariant::fromValue(status), QStringLiteral("1.2.3.4; touch x"),
                          QStringLiteral("1.2.3.4; touch x"));
        QCOMPARE(done.size(), 1);
    }
    // A range whose end lies below its start is refused in the same way: the signal for the end of
    // the sweep comes once and no result for an address comes at all.
    collector.slotSetPingData(QVariant::fromValue(PING_STATUS_RANGE), QStringLiteral("10.9.0.10"),
                              QStringLiteral("10.9.0.9"));
    QCOMPARE(all.size(), 1);
    QCOMPARE(one.size(), 0);
    QVERIFY(PingChildren().isEmpty());
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("x"))));
    QVERIFY(QDir::setCurrent(before));
}

void TestPingSweep::largeSweepsAreAskedOrRefused_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("started");
    QTest::addColumn<QString>("text");

    QTest::newRow("254 addresses: no question") << "10.9.6.1" << "10.9.6.254" << int(QMessageBox::No) << false
                                                << true << "";
    QTest::newRow("256 addresses, declined") << "10.9.6.0" << "10.9.7.0" << int(QMessageBox::No) << true << false
                                             << "";
    QTest::newRow("256 addresses, agreed") << "10.9.6.0" << "10.9.7.0" << int(QMessageBox::Yes) << true << true << "";
    // 65 534 is the largest size allowed. The next row begins one address earlier, which makes 65
    // 535, and is refused without a question even though the prepared answer is Yes.
    QTest::newRow("65 534 addresses, agreed") << "10.9.0.1" << "10.9.255.254" << int(QMessageBox::Yes) << true
                                              << true << "";
    QTest::newRow("65 535 addresses: refused") << "10.9.0.0" << "10.9.255.254" << int(QMessageBox::Yes) << false
                                               << false
                                               << "対象IPアドレスが多すぎます（65535 個）。一度に探索できるのは 65534 個までです。";
}

void TestPingSweep::largeSweepsAreAskedOrRefused()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, started);
    QFETCH(QString, text);
    AnswerQuestionWith(static_cast<QMessageBox::StandardButton>(answer));
    std::unique_ptr<PingSendDialog> dialog = OpenDialog();
    SetRange(*dialog, start, end);
    QTest::mouseClick(Button(*dialog, "pushButtonPingExec"), Qt::LeftButton);
    // The click returns after the question has been answered, so the record is complete here. A
    // refusal must not ask, and neither must a small sweep.
    QCOMPARE(m_questions.size(), asked ? 1 : 0);
    QCOMPARE(dialog->GetPingStatus(), started ? PING_STATUS_RANGE : PING_STATUS_IDLE);
    // For a sweep that has started the expected text is empty too: this is read directly after the
    // click, before a result could be listed.
    QCOMPARE(Results(*dialog), text);
    // While a sweep is running the same button stops it. Without this second click tens of
    // thousands of addresses would go on being pinged.
    if (started)
        QTest::mouseClick(Button(*dialog, "pushButtonPingExec"), Qt::LeftButton);
    QCOMPARE(dialog->GetPingStatus(), PING_STATUS_IDLE);
}

void TestPingSweep::networkFollowsTheInterface_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("network");
    QTest::addColumn<QString>("count");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("text");

    // A /16 has 65 536 addresses, less the network and broadcast addresses 65 534, which is
    // exactly the limit; so it is asked about and not refused.
    QTest::newRow("/16: asked, declined") << "10.9.0.1/16" << "10.9.0.0/16" << "65534" << true << "";
    QTest::newRow("/15: refused") << "10.9.0.1/15" << "10.8.0.0/15" << "131070" << false
                                  << "対象IPアドレスが多すぎます（131070 個）。一度に探索できるのは 65534 個までです。";
    QTest::newRow("/31: no hosts") << "10.9.0.1/31" << "10.9.0.0/31" << "探索できません" << false
                                   << "このネットワークは探索できません（ホストアドレスのないネットワークです）。";
    QTest::newRow("/32: no hosts") << "10.9.0.1/32" << "10.9.0.1/32" << "探索できません" << false
                                   << "このネットワークは探索できません（ホストアドレスのないネットワークです）。";
    QTest::newRow("no IPv4 address") << "" << "" << "" << false
                                     << "IPv4アドレスがインターフェースに設定されていません。";
}

void TestPingSweep::networkFollowsTheInterface()
{
    QFETCH(QString, address);
    QFETCH(QString, network);
    QFETCH(QString, count);
    QFETCH(bool, asked);
    QFETCH(QString, text);
    AnswerQuestionWith(QMessageBox::No);
    // The address has to be in place before the dialog is opened, since the labels are compared
    // directly after that.
    QVERIFY(SetNearAddress(address));
    std::unique_ptr<PingSendDialog> dialog = OpenDialog();
    QCOMPARE(Label(*dialog, "labelAffiliationNetwork"), network);
    QCOMPARE(Label(*dialog, "labelSearchCount"), count);
    // Without an address there is nothing to click: both buttons are disabled and the message is
    // there from the start. In the other rows the text appears only after the search button is
    // clicked.
    if (address.isEmpty()) {
        QCOMPARE(dialog->GetPingStatus(), PING_STATUS_NO_IPV4);
        QVERIFY(!Button(*dialog, "pushButtonNetworkSearch")->isEnabled());
        QVERIFY(!Button(*dialog, "pushButtonPingExec")->isEnabled());
        QCOMPARE(Results(*dialog), text);
    } else {
        QTest::mouseClick(Button(*dialog, "pushButtonNetworkSearch"), Qt::LeftButton);
        QCOMPARE(m_questions.size(), asked ? 1 : 0);
        QCOMPARE(dialog->GetPingStatus(), PING_STATUS_IDLE);
        QCOMPARE(Results(*dialog), text);
        QVERIFY(!dialog->findChild<CPingCollectorThread *>());
    }
    dialog.reset();
    // Later tests count on the /28, and this also brings back the route to the far side's empty
    // network, which SetNearAddress() sets for a /28 only.
    QVERIFY(SetNearAddress(kNear + QStringLiteral("/28")));
}

void TestPingSweep::addressFieldKeys()
{
    std::unique_ptr<PingSendDialog> dialog = OpenDialog();
    QLineEdit *first = Field(*dialog, "lineEditIpAddr1");
    QLineEdit *second = Field(*dialog, "lineEditIpAddr2");
    QLineEdit *fourth = Field(*dialog, "lineEditIpAddr4");
    first->setFocus();
    QTRY_VERIFY(first->hasFocus());
    // Three digits move on; the full stop too; "+" and letters do nothing.
    QTest::keyClicks(first, QStringLiteral("192"));
    QTRY_VERIFY(second->hasFocus());
    // Two digits do not fill the field, so the focus stays and the plus sign and the letter are
    // seen to be dropped.
    QTest::keyClicks(second, QStringLiteral("16+a"));
    QCOMPARE(second->text(), QStringLiteral("16"));
    QTest::keyClick(second, Qt::Key_Period);
    QLineEdit *third = Field(*dialog, "lineEditIpAddr3");
    QTRY_VERIFY(third->hasFocus());
    // Backspace in an empty field goes back and takes the last digit.
    QTest::keyClick(third, Qt::Key_Backspace);
    QTRY_VERIFY(second->hasFocus());
    // One key press does both: it moves from the empty third field to the second and shortens 16
    // to 1.
    QCOMPARE(second->text(), QStringLiteral("1"));
    // Right at the end moves on, left at the start moves back.
    QTest::keyClick(second, Qt::Key_Right);
    QTRY_VERIFY(third->hasFocus());
    // The third field is empty, so its cursor is at the start, and Left leaves the field at once.
    QTest::keyClick(third, Qt::Key_Left);
    QTRY_VERIFY(second->hasFocus());
    // Coming back from the right puts the cursor behind the last digit; with the text 1 that is
    // position 1.
    QCOMPARE(second->cursorPosition(), 1);
    // The fourth octet takes three digits and stays.
    fourth->setFocus();
    QTRY_VERIFY(fourth->hasFocus());
    QTest::keyClicks(fourth, QStringLiteral("2545"));
    // The fourth digit is dropped. It neither replaces a digit nor moves on, as there is no fifth
    // field.
    QCOMPARE(fourth->text(), QStringLiteral("254"));
    QVERIFY(fourth->hasFocus());
    // Backspace in an empty first octet is plain backspace.
    first->clear();
    first->setFocus();
    QTRY_VERIFY(first->hasFocus());
    QTest::keyClick(first, Qt::Key_Backspace);
    QVERIFY(first->hasFocus());
}

void TestPingSweep::rangeCountFollowsEveryChange()
{
    std::unique_ptr<PingSendDialog> dialog = OpenDialog();
    SetRange(*dialog, QStringLiteral("192.168.0.250"), QStringLiteral("192.168.1.5"));
    // Both ends count: .0.250 to .0.255 are 6 addresses and .1.0 to .1.5 another 6.
    QCOMPARE(Label(*dialog, "labelIpAddrCount"), QStringLiteral("12"));
    // A pasted octet (no key at all) is counted at once.
    Field(*dialog, "lineEditIpAddrEnd4")->setText(QStringLiteral("250"));
    // Now 6 addresses up to .0.255 and 251 from .1.0 to .1.250 make 257.
    QCOMPARE(Label(*dialog, "labelIpAddrCount"), QStringLiteral("257"));
    Field(*dialog, "lineEditIpAddrEnd3")->setText(QStringLiteral("0"));
    QCOMPARE(Label(*dialog, "labelIpAddrCount"), QStringLiteral("1"));
    Field(*dialog, "lineEditIpAddrEnd4")->setText(QStringLiteral("249"));
    // With the end at .249, one below the start, there is no range. The label is then empty and
    // does not show 0 or a negative number; an octet left blank gives the same result.
    QCOMPARE(Label(*dialog, "labelIpAddrCount"), QString());
    Field(*dialog, "lineEditIpAddrEnd4")->clear();
    QCOMPARE(Label(*dialog, "labelIpAddrCount"), QString());
}

TZN_TEST_MAIN(TestPingSweep)
#include "tst_ping_sweep.moc"
