// The ping sweep from the main window's ping button, as the user reaches it:
// the window starts in a network namespace of the test's own on a veth pair
// (10.9.0.1/28, the far side 10.9.0.10 and .11 in a second namespace), the
// button opens the sweep on the chosen interface's network, a network
// search lists the answering hosts, and the dialog is gone when it closes.
// Needs root.

#include "ping_send_dialog.h"
#include "private_home.h"
#include "tznmonitor.h"

#include "test_main.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {
const QByteArray kNearMac = QByteArray::fromHex("0252aa5a0001");

bool Ip(const QStringList &args)
{
    QProcess ip;
    ip.start(QStringLiteral("ip"), args);
    return ip.waitForFinished(10000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
}
} // namespace

class TestPingSweepWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void pingButtonSweepsTheChosenNetwork();

private:
    QTemporaryDir m_home;
    QString m_far;
    QTimer m_closer;
};

void TestPingSweepWindow::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("needs root (network namespaces); skipped in this unprivileged run");
    QVERIFY2(::unshare(CLONE_NEWNET) == 0, std::strerror(errno));
    m_far = QStringLiteral("tzpsw%1").arg(::getpid());
    const QString near = QStringLiteral("tzpsw%1n").arg(::getpid());
    const QString peer = QStringLiteral("tzpsw%1f").arg(::getpid());
    QVERIFY(Ip({QStringLiteral("netns"), QStringLiteral("add"), m_far}));
    QVERIFY(Ip({QStringLiteral("link"), QStringLiteral("add"), near, QStringLiteral("address"),
                QString::fromLatin1(kNearMac.toHex(':')), QStringLiteral("type"), QStringLiteral("veth"),
                QStringLiteral("peer"), QStringLiteral("name"), peer, QStringLiteral("netns"), m_far}));
    QVERIFY(Ip({QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.9.0.1/28"), QStringLiteral("dev"), near}));
    QVERIFY(Ip({QStringLiteral("link"), QStringLiteral("set"), near, QStringLiteral("up")}));
    // A PC answers its own address through its loopback.
    QVERIFY(Ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")}));
    for (const char *host : {"10.9.0.10/28", "10.9.0.11/28"})
        QVERIFY(Ip({QStringLiteral("-n"), m_far, QStringLiteral("addr"), QStringLiteral("add"), QString::fromLatin1(host),
                    QStringLiteral("dev"), peer}));
    QVERIFY(Ip({QStringLiteral("-n"), m_far, QStringLiteral("link"), QStringLiteral("set"), peer, QStringLiteral("up")}));
    QVERIFY(m_home.isValid());
    QVERIFY(UsePrivateHome(m_home.path()));
    QSettings().setValue(QStringLiteral("NetworkIF"), kNearMac);
    // Whatever else the window asks is closed.
    connect(&m_closer, &QTimer::timeout, this, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->close();
    });
    m_closer.start(50);
}

void TestPingSweepWindow::cleanupTestCase()
{
    if (!m_far.isEmpty())
        Ip({QStringLiteral("netns"), QStringLiteral("del"), m_far});
}

void TestPingSweepWindow::pingButtonSweepsTheChosenNetwork()
{
    TZNmonitor window;
    window.show();
    QTRY_COMPARE_WITH_TIMEOUT(window.GetMacAddressNetworkIFArray(), kNearMac, 10000);
    auto *button = window.findChild<QPushButton *>(QStringLiteral("pushButtonPing"));
    QVERIFY(button);
    QVERIFY(button->isEnabled());

    QString network;
    QString count;
    QString results;
    QString progress;
    bool closed = false;
    // The dialog runs modally: it is looked at and closed from the event loop.
    QTimer::singleShot(0, this, [&] {
        PingSendDialog *dialog = nullptr;
        if (!QTest::qWaitFor([&] { return (dialog = window.findChild<PingSendDialog *>()) && dialog->isVisible(); }, 5000))
            return;
        network = dialog->findChild<QLabel *>(QStringLiteral("labelAffiliationNetwork"))->text();
        count = dialog->findChild<QLabel *>(QStringLiteral("labelSearchCount"))->text();
        dialog->findChild<QPushButton *>(QStringLiteral("pushButtonNetworkSearch"))->click();
        if (!QTest::qWaitFor([&] { return dialog->GetPingStatus() == PING_STATUS_IDLE; }, 30000))
            progress = QStringLiteral("sweep did not end");
        results = dialog->findChild<QPlainTextEdit *>(QStringLiteral("textExecResult"))->toPlainText();
        if (progress.isEmpty())
            progress = dialog->findChild<QLabel *>(QStringLiteral("labelSearchCount"))->text();
        dialog->findChild<QPushButton *>(QStringLiteral("pushButtonClose"))->click();
        closed = true;
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(closed);
    QCOMPARE(network, QStringLiteral("10.9.0.0/28"));
    QCOMPARE(count, QStringLiteral("14"));
    QCOMPARE(progress, QStringLiteral("14 / 14 (100%)"));
    QStringList answered;
    for (const QString &line : results.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        answered << line.section(QLatin1Char(':'), 0, 0).trimmed();
    answered.sort();
    QVERIFY2(answered == (QStringList{"10.9.0.1", "10.9.0.10", "10.9.0.11"}), qPrintable(results));
    // The window deleted the dialog when it returned.
    QVERIFY(window.findChildren<PingSendDialog *>().isEmpty());
}

TZN_TEST_MAIN(TestPingSweepWindow)
#include "tst_ping_sweep_window.moc"
