// Dante Controller's button on an X server of the test's own (Xvfb, no
// window manager): a window whose title begins with "Dante Controller" is
// found and given the focus (xdotool reads it back), a shorter title is not,
// and otherwise the program is started from the PATH, or nothing when it is
// not installed.

#include "fixture_window.h"

#include "top_level_window.h"

#include "test_main.h"

#include <QFile>
#include <QMessageBox>
#include <QStandardPaths>
#include <QWidget>

#include <unistd.h>

#include <memory>
#include <vector>

// Each titlePrefix row shows two plain widgets, moves the focus to the one without the row's
// title, and checks whether ActivateTopLevelWindowByTitlePrefix brings it back. The focus is read
// by a separate xdotool process, so the answer comes from the X server and not from Qt's own view.
// programFromPath creates a fixture window and points PATH at a temporary folder, empty at first
// and then holding a shell script under the program's name. The timer started in initTestCase
// closes modal widgets and collects message box texts in m_warnings, which programFromPath expects
// to be empty at its end.
class TestDanteController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void titlePrefix_data();
    void titlePrefix();
    void programFromPath();

private:
    static QString FocusedTitle()
    {
        QProcess xdotool;
        // xdotool chains the two commands: the first puts the focused window on its stack, the
        // second prints that window's name. A failed start or a timeout gives an empty string,
        // which matches no title used here.
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus"), QStringLiteral("getwindowname")});
        if (!xdotool.waitForFinished(10000))
            return QString();
        return QString::fromUtf8(xdotool.readAllStandardOutput()).trimmed();
    }

    QTemporaryDir m_home;
    std::unique_ptr<CFixtureWindow> m_window;
    QStringList m_warnings;
    QTimer m_modalCloser;
};

void TestDanteController::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is not installed");
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(PrepareWindowTest(m_home));
    // An open modal box runs its own event loop, in which this timer still fires, so a box cannot
    // hold up the test. The text is read before the box is closed.
    connect(&m_modalCloser, &QTimer::timeout, this, [this] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            m_warnings << box->text();
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    m_modalCloser.start(20);
}

void TestDanteController::cleanupTestCase()
{
    m_window.reset();
}

void TestDanteController::titlePrefix_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("found");
    QTest::newRow("prefix and a suffix") << "Dante Controller - Network View" << true;
    QTest::newRow("exactly the prefix") << "Dante Controller" << true;
    QTest::newRow("shorter") << "Dante Controlle" << false;
    QTest::newRow("other case") << "dante controller" << false;
}

void TestDanteController::titlePrefix()
{
    QFETCH(QString, title);
    QFETCH(bool, found);
    QWidget other;
    other.setWindowTitle(QStringLiteral("another program"));
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    QWidget target;
    target.setWindowTitle(title);
    target.show();
    QVERIFY(QTest::qWaitForWindowExposed(&target));
    // The target was shown last and may hold the focus already; moving it away first means that a
    // found row passes through the call under test.
    other.activateWindow();
    QTRY_COMPARE_WITH_TIMEOUT(FocusedTitle(), QStringLiteral("another program"), 10000);

    QCOMPARE(ActivateTopLevelWindowByTitlePrefix(QStringLiteral("Dante Controller")), found);
    if (found)
        QTRY_COMPARE_WITH_TIMEOUT(FocusedTitle(), title, 10000);
    else
        QCOMPARE(FocusedTitle(), QStringLiteral("another program"));
}

// Without its window the program is started from the PATH; missing, nothing
// is started and nothing is shown.
void TestDanteController::programFromPath()
{
    m_window = std::make_unique<CFixtureWindow>();
    if (!m_window->IsDanteEnable())
        QSKIP("the DNS-SD library is not installed: the Dante functions are off");
    QTemporaryDir bin;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toLocal8Bit());
    m_warnings.clear();
    m_window->startDANTEController();
    QVERIFY(!m_window->m_danteControllerProcess);

    const QString marker = bin.path() + QStringLiteral("/started");
    QFile program(bin.path() + QLatin1Char('/') + QLatin1String(TZNmonitor::kDanteControllerProgram));
    QVERIFY(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\n: > \"${0%/*}/started\"\n");
    // Closed before the start: the text must be on disk, and Linux refuses to execute a file that
    // is still open for writing.
    program.close();
    QVERIFY(program.setPermissions(program.permissions() | QFile::ExeOwner));
    m_window->startDANTEController();
    qputenv("PATH", path);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->m_danteControllerProcess->state(), QProcess::NotRunning, 10000);
    QVERIFY(m_warnings.isEmpty());
}

// Runs itself again under an X server of its own.
int main(int argc, char **argv)
{
    // The variable marks the second run; without it each run would start xvfb-run again. execvp
    // replaces the process, so the lines after it are reached just when it fails.
    if (qEnvironmentVariableIsEmpty("TZN_UNDER_XVFB")) {
        qputenv("TZN_UNDER_XVFB", "1");
        std::vector<char *> args{const_cast<char *>("xvfb-run"), const_cast<char *>("-a")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("xvfb-run", args.data());
        std::perror("xvfb-run");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    TestDanteController test;
    return TznTestMain::Exec(&test, argc, argv);
}

#include "tst_dante_controller.moc"
