// The choice of network interface in a network namespace of the test's own
// with two veth pairs (their peers in a second namespace): the saved
// interface opened at start, addresses shown as they come, an interface that
// vanishes replaced and taken back when it returns, the user's change with
// its question and the snapshot kept aside, and a run without the rights to
// capture. Needs root.

#include "private_home.h"
#include "tznmonitor.h"

#include "test_main.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {
const char kProbeVariable[] = "TZN_CAPTURE_RIGHTS_PROBE";

bool Ip(const QStringList &args)
{
    QProcess ip;
    ip.start(QStringLiteral("ip"), args);
    return ip.waitForFinished(10000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
}

QByteArray MacOf(int pair)
{
    return QByteArray::fromHex(QByteArray("0252aa0000") + QByteArray::number(pair + 1, 16).rightJustified(2, '0'));
}

QString MacText(const QByteArray &mac)
{
    return QString::fromLatin1(mac.toHex(':'));
}

// Run as a user without capabilities: starts the window on the namespace's
// interfaces and prints what it tells about capture.
int RunCaptureRightsProbe(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (!UsePrivateHome(qEnvironmentVariable(kProbeVariable)))
        return 2;
    TZNmonitor window;
    window.show();
    // Until the window has said it both ways (bounded, for a window that
    // never does).
    QMessageBox *box = nullptr;
    QLabel *line = nullptr;
    QElapsedTimer clock;
    clock.start();
    while (!(box && box->isVisible() && line && !window.statusBar()->isHidden()) && clock.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        box = window.findChild<QMessageBox *>(QStringLiteral("messageBoxCaptureRights"));
        line = window.findChild<QLabel *>(QStringLiteral("labelCaptureProblem"));
    }
    QTextStream out(stdout);
    out << "boxes=" << window.findChildren<QMessageBox *>(QStringLiteral("messageBoxCaptureRights")).size() << '\n';
    out << "box=" << (box && box->isVisible() ? box->text().replace(QLatin1Char('\n'), QLatin1Char(' ')) : QString())
        << '\n';
    out << "line=" << (line && !window.statusBar()->isHidden() ? line->text() : QString()) << '\n';
    // The same problem again (the interface reopened) tells nobody twice.
    window.ProcChangeNewtworkIF(0, window.GetMacAddressNetworkIFArray());
    out << "boxesAfterReopen="
        << window.findChildren<QMessageBox *>(QStringLiteral("messageBoxCaptureRights")).size() << '\n';
    out.flush();
    return 0;
}
} // namespace

class TestInterfaceSelection : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void opensTheSavedInterfaceAmongSimilarNames();
    void addedAddressIsShownAtOnce();
    void vanishedInterfaceIsReplacedAndTakenBack();
    void userChangeAsksAndKeepsTheSnapshotAside();
    void withoutCaptureRightsTheWindowSaysWhy();

private:
    QString Near(int pair) const { return m_names[pair]; }
    bool AddPair(int pair);
    QComboBox *Box() const { return m_window->findChild<QComboBox *>(QStringLiteral("comboBoxNetworkIF")); }
    QString DataFolder() const { return m_home->path() + QStringLiteral("/data/Ostrel/Quorvane"); }
    // Answers the next Yes/No question of the window with button.
    void AnswerNextQuestion(QMessageBox::StandardButton button);

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<TZNmonitor> m_window;
    QString m_far;
    QString m_names[2];
    QTimer m_answerer;
    QMessageBox::StandardButton m_answer = QMessageBox::No;
    int m_questions = 0;
    QString m_lastQuestion;
};

bool TestInterfaceSelection::AddPair(int pair)
{
    const QString peer = QStringLiteral("tzp%1p%2").arg(::getpid()).arg(pair);
    return Ip({QStringLiteral("link"), QStringLiteral("add"), Near(pair), QStringLiteral("address"), MacText(MacOf(pair)),
               QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), peer,
               QStringLiteral("netns"), m_far})
           && Ip({QStringLiteral("-n"), m_far, QStringLiteral("link"), QStringLiteral("set"), peer, QStringLiteral("up")})
           && Ip({QStringLiteral("link"), QStringLiteral("set"), Near(pair), QStringLiteral("up")});
}

void TestInterfaceSelection::AnswerNextQuestion(QMessageBox::StandardButton button)
{
    m_answer = button;
}

void TestInterfaceSelection::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("needs root (network namespaces); skipped in this unprivileged run");
    // This process (and so the window and its workers) lives in a namespace
    // of its own; the peers live in a second one, which the test removes.
    QVERIFY2(::unshare(CLONE_NEWNET) == 0, std::strerror(errno));
    m_far = QStringLiteral("tznifsel%1").arg(::getpid());
    QVERIFY(Ip({QStringLiteral("netns"), QStringLiteral("add"), m_far}));
    // One name begins the other: only the hardware address tells them apart.
    m_names[0] = QStringLiteral("tzq%1").arg(::getpid());
    m_names[1] = m_names[0] + QLatin1Char('2');
    QVERIFY(AddPair(0));
    QVERIFY(AddPair(1));

    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    QVERIFY(UsePrivateHome(m_home->path()));
    QSettings().setValue(QStringLiteral("NetworkIF"), MacOf(1));

    // The window's questions and warnings are answered here, counted.
    connect(&m_answerer, &QTimer::timeout, this, [this] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (box->objectName() == QLatin1String("messageBoxYesNo")) {
            ++m_questions;
            m_lastQuestion = box->text();
            box->button(m_answer)->click();
        } else {
            box->close();
        }
    });
    m_answerer.start(20);
    m_window = std::make_unique<TZNmonitor>();
}

void TestInterfaceSelection::cleanupTestCase()
{
    m_window.reset();
    if (!m_far.isEmpty())
        Ip({QStringLiteral("netns"), QStringLiteral("del"), m_far});
}

void TestInterfaceSelection::opensTheSavedInterfaceAmongSimilarNames()
{
    QComboBox *box = Box();
    QVERIFY(box);
    QCOMPARE(box->count(), 2);
    QCOMPARE(box->itemText(0), Near(0));
    QCOMPARE(box->itemText(1), Near(1));
    QCOMPARE(box->itemData(1, Qt::UserRole).toByteArray(), MacOf(1));
    // The saved one is open, without a question.
    QCOMPARE(box->currentIndex(), 1);
    QCOMPARE(m_window->GetMacAddressNetworkIFArray(), MacOf(1));
    QCOMPARE(m_window->GetDeviceNameNetworkIF(), Near(1));
    QVERIFY2(m_window->GetCaptureProblem().isEmpty(), qPrintable(m_window->GetCaptureProblem()));
    QCOMPARE(m_questions, 0);

    // The Dante side's index is the kernel's index of exactly this name.
    int index = 0;
    TZNmonitor::GetInterfaceId(Near(1), &index);
    QCOMPARE(index, QNetworkInterface::interfaceIndexFromName(Near(1)));
    QVERIFY(index != QNetworkInterface::interfaceIndexFromName(Near(0)));
    int untouched = 77;
    TZNmonitor::GetInterfaceId(Near(0) + QStringLiteral("9"), &untouched);
    QCOMPARE(untouched, 77);
}

void TestInterfaceSelection::addedAddressIsShownAtOnce()
{
    auto *address = m_window->findChild<QLabel *>(QStringLiteral("label_IpAddr"));
    QVERIFY(address);
    QCOMPARE(address->text(), QStringLiteral("----"));
    QVERIFY(Ip({QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.252.7.1/24"), QStringLiteral("dev"),
                Near(1)}));
    QTRY_COMPARE_WITH_TIMEOUT(address->text(), QStringLiteral("10.252.7.1"), 5000);
    QVERIFY(Ip({QStringLiteral("addr"), QStringLiteral("del"), QStringLiteral("10.252.7.1/24"), QStringLiteral("dev"),
                Near(1)}));
    QTRY_COMPARE_WITH_TIMEOUT(address->text(), QStringLiteral("----"), 5000);
}

void TestInterfaceSelection::vanishedInterfaceIsReplacedAndTakenBack()
{
    QComboBox *box = Box();
    QVERIFY(Ip({QStringLiteral("link"), QStringLiteral("del"), Near(1)}));
    // The first interface that is up stands in.
    QTRY_COMPARE_WITH_TIMEOUT(box->count(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->GetMacAddressNetworkIFArray(), MacOf(0), 5000);
    QCOMPARE(box->currentText(), Near(0));
    QCOMPARE(m_window->GetDeviceNameNetworkIF(), Near(0));
    QVERIFY2(m_window->GetCaptureProblem().isEmpty(), qPrintable(m_window->GetCaptureProblem()));

    // Back with the same hardware address: the chosen interface again.
    QVERIFY(AddPair(1));
    QTRY_COMPARE_WITH_TIMEOUT(box->count(), 2, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->GetMacAddressNetworkIFArray(), MacOf(1), 5000);
    QCOMPARE(box->currentIndex(), 1);
    QCOMPARE(m_window->GetDeviceNameNetworkIF(), Near(1));
    QCOMPARE(m_questions, 0);

    // None left: capture closed, the interface commands off, until one returns.
    auto *actionNew = m_window->findChild<QAction *>(QStringLiteral("actionNew"));
    QVERIFY(actionNew);
    QVERIFY(Ip({QStringLiteral("link"), QStringLiteral("del"), Near(0)}));
    QVERIFY(Ip({QStringLiteral("link"), QStringLiteral("del"), Near(1)}));
    QTRY_COMPARE_WITH_TIMEOUT(box->count(), 0, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->GetMacAddressNetworkIFArray().isEmpty(), 5000);
    QVERIFY(m_window->GetDeviceNameNetworkIF().isEmpty());
    QVERIFY(!actionNew->isEnabled());
    QVERIFY(!box->isEnabled());
    QVERIFY(AddPair(0));
    QVERIFY(AddPair(1));
    QTRY_COMPARE_WITH_TIMEOUT(box->count(), 2, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->GetMacAddressNetworkIFArray(), MacOf(1), 5000);
    QCOMPARE(box->currentIndex(), 1);
    QVERIFY(actionNew->isEnabled());
    QCOMPARE(m_questions, 0);
}

void TestInterfaceSelection::userChangeAsksAndKeepsTheSnapshotAside()
{
    QComboBox *box = Box();
    // The rebuilds of the test before may still be changing the interface.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->IsNetworkIFChangeRunning(), 10000);
    QCOMPARE(box->currentIndex(), 1);
    const QString snapshot = DataFolder() + QStringLiteral("/snapshot.nms");
    QFile file(snapshot);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("expected topology\n");
    file.close();

    // No: the box returns to the open interface, nothing else changes.
    AnswerNextQuestion(QMessageBox::No);
    box->setCurrentIndex(0);
    QCOMPARE(m_questions, 1);
    QCOMPARE(box->currentIndex(), 1);
    QCOMPARE(m_window->GetMacAddressNetworkIFArray(), MacOf(1));
    QVERIFY(QFile::exists(snapshot));

    // Yes: the question names the backup, which keeps the old interface's
    // expected network; the search starts on the new interface.
    AnswerNextQuestion(QMessageBox::Yes);
    box->setCurrentIndex(0);
    QCOMPARE(m_questions, 2);
    const QString backup = TZNmonitor::SnapshotBackupPath(Near(1));
    QVERIFY2(m_lastQuestion.contains(QDir::toNativeSeparators(backup)), qPrintable(m_lastQuestion));
    QVERIFY(!QFile::exists(snapshot));
    QFile kept(backup);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("expected topology\n"));
    QCOMPARE(m_window->GetMacAddressNetworkIFArray(), MacOf(0));
    QCOMPARE(m_window->GetDeviceNameNetworkIF(), Near(0));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->IsNetworkIFChangeRunning(), 10000);
    QVERIFY(box->isEnabled());

    // The same entry again asks nothing.
    box->setCurrentIndex(0);
    QCOMPARE(m_questions, 2);
}

void TestInterfaceSelection::withoutCaptureRightsTheWindowSaysWhy()
{
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("setpriv (util-linux) is missing");
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(QFile::setPermissions(home.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                   | QFileDevice::ReadOther | QFileDevice::WriteOther
                                                   | QFileDevice::ExeOther));
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kProbeVariable), home.path() + QStringLiteral("/nobody"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                 QStringLiteral("--inh-caps=-all"), QCoreApplication::applicationFilePath()});
    QVERIFY(probe.waitForFinished(60000));
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    QVERIFY2(probe.exitCode() == 0, qPrintable(out + QString::fromUtf8(probe.readAllStandardError())));
    // Once, in the window, with the command that grants the rights.
    QVERIFY2(out.contains(QStringLiteral("boxes=1\n")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("sudo setcap cap_net_raw,cap_net_admin+ep")), qPrintable(out));
    QVERIFY2(out.contains(QRegularExpression(QStringLiteral("line=cannot capture on tzq\\d+2?: .*missing: cap_net_raw"))),
             qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("boxesAfterReopen=1\n")), qPrintable(out));
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kProbeVariable))
        return RunCaptureRightsProbe(argc, argv);
    QApplication app(argc, argv);
    TestInterfaceSelection test;
    QTEST_SET_MAIN_SOURCE_PATH
    return TznTestMain::Exec(&test, argc, argv);
}

#include "tst_interface_selection.moc"
