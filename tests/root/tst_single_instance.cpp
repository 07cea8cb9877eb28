#include "tznsingleapplication.h"

#include "test_main.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Two real program processes against each other, each with a private
// runtime, config and data folder so that nothing leaks into the machine.
class TestSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void startUpMessageLayout();
    void secondStartHandsOverAndExits();
    void shortClientNeitherActivatesNorBlocks();
    void staleSocketIsReplaced();
    void startSnapshotArgument_data();
    void startSnapshotArgument();
    void terminationSignalClosesTheWindow_data();
    void terminationSignalClosesTheWindow();

private:
    QProcessEnvironment Environment() const;
    void StartFirst(const QStringList &args = QStringList());
    int RunSecond();
    bool WaitForOutput(const QString &needle, int timeoutMs);
    int CountOutput(const QString &needle);
    QString WindowServerPath() const { return m_runtime->path() + QStringLiteral("/Tzn-Monitor_MultiStart"); }
    QString DataFolder() const { return m_home->path() + QStringLiteral("/data/Ostrel/Quorvane"); }

    QScopedPointer<QTemporaryDir> m_runtime;
    QScopedPointer<QTemporaryDir> m_home;
    QScopedPointer<QProcess> m_first;
    QString m_firstOutput;
};

QProcessEnvironment TestSingleInstance::Environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime->path());
    env.insert(QStringLiteral("HOME"), m_home->path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home->path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("ja_JP.UTF-8"));
    // The tests read the program's debug lines.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tzn.log=true"));
    return env;
}

void TestSingleInstance::initTestCase()
{
    // The program starts its search on an interface: with the rights to
    // capture, the programs run in a network namespace of this test's own
    // (they inherit it), where no frame leaves the machine.
    if (geteuid() == 0)
        QVERIFY2(::unshare(CLONE_NEWNET) == 0, strerror(errno));
}

void TestSingleInstance::init()
{
    m_runtime.reset(new QTemporaryDir);
    m_home.reset(new QTemporaryDir);
    QVERIFY(m_runtime->isValid() && m_home->isValid());
    QFile::setPermissions(m_runtime->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_firstOutput.clear();
}

void TestSingleInstance::cleanup()
{
    if (m_first) {
        m_first->terminate();
        if (!m_first->waitForFinished(5000)) {
            m_first->kill();
            m_first->waitForFinished(5000);
        }
        m_first.reset();
    }
}

void TestSingleInstance::StartFirst(const QStringList &args)
{
    m_first.reset(new QProcess);
    m_first->setProcessEnvironment(Environment());
    m_first->setProcessChannelMode(QProcess::MergedChannels);
    m_first->start(QStringLiteral(TZN_MONITOR_EXE), args);
    QVERIFY2(m_first->waitForStarted(10000), qPrintable(m_first->errorString()));
    // The window server listens once the main window is built.
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo::exists(WindowServerPath()) && timer.elapsed() < 20000)
        QTest::qWait(50);
    QVERIFY2(QFileInfo::exists(WindowServerPath()), "the first instance never listened");
}

int TestSingleInstance::RunSecond()
{
    QProcess second;
    second.setProcessEnvironment(Environment());
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QStringLiteral(TZN_MONITOR_EXE), QStringList());
    // Generous: a second start only hands over and exits, but starts up
    // first, which a loaded machine may make slow.
    if (!second.waitForFinished(60000)) {
        second.kill();
        second.waitForFinished(5000);
        return -100;
    }
    const QString output = QString::fromLocal8Bit(second.readAll());
    // A second instance builds no main window, so it never listens.
    if (output.contains(QStringLiteral("activate")))
        return -101;
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -102;
}

bool TestSingleInstance::WaitForOutput(const QString &needle, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    do {
        m_firstOutput += QString::fromLocal8Bit(m_first->readAll());
        if (m_firstOutput.contains(needle))
            return true;
        m_first->waitForReadyRead(50);
    } while (timer.elapsed() < timeoutMs);
    m_firstOutput += QString::fromLocal8Bit(m_first->readAll());
    return m_firstOutput.contains(needle);
}

int TestSingleInstance::CountOutput(const QString &needle)
{
    m_firstOutput += QString::fromLocal8Bit(m_first->readAll());
    return m_firstOutput.count(needle);
}

void TestSingleInstance::startUpMessageLayout()
{
    const QByteArray message = TznSingleApplication::BuildStartUpMessage();
    QCOMPARE(message.size(), 26);
    QCOMPARE(message.left(8), QByteArray("\0\0\0\0\0\0\0\x12", 8));
    QCOMPARE(message.mid(8, 4), QByteArray("\0\0\0\x0e", 4));
    QCOMPARE(message.mid(12), QByteArray("Multi-StartUp\0", 14));
}

void TestSingleInstance::secondStartHandsOverAndExits()
{
    StartFirst();
    // It exits by itself (a second window would run on until killed).
    QCOMPARE(RunSecond(), 0);
    QVERIFY2(WaitForOutput(QStringLiteral("activate (Multi-StartUp)"), 5000), qPrintable(m_firstOutput));
    QCOMPARE(m_first->state(), QProcess::Running);
    // A message read whole is no incomplete one when its connection closes.
    QTest::qWait(500);
    QCOMPARE(CountOutput(QStringLiteral("incomplete start-up message")), 0);

    // Both servers are owner-only sockets in the private runtime folder.
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(WindowServerPath()).constData(), &st), 0);
    QVERIFY(S_ISSOCK(st.st_mode));
    QCOMPARE(st.st_mode & 077, 0u);
}

void TestSingleInstance::shortClientNeitherActivatesNorBlocks()
{
    StartFirst();
    QLocalSocket raw;
    raw.connectToServer(WindowServerPath());
    QVERIFY(raw.waitForConnected(5000));
    QCOMPARE(raw.write("1234567", 7), qint64(7));
    QVERIFY(raw.waitForBytesWritten(5000));
    QTest::qWait(1000);
    QCOMPARE(CountOutput(QStringLiteral("activate")), 0);

    // While the short client still hangs on, a real second start is served.
    QCOMPARE(RunSecond(), 0);
    QVERIFY2(WaitForOutput(QStringLiteral("activate (Multi-StartUp)"), 5000), qPrintable(m_firstOutput));
    QCOMPARE(CountOutput(QStringLiteral("activate")), 1);
    QCOMPARE(raw.state(), QLocalSocket::ConnectedState);
    raw.disconnectFromServer();
    QVERIFY2(WaitForOutput(QStringLiteral("incomplete start-up message"), 5000), qPrintable(m_firstOutput));
    QCOMPARE(CountOutput(QStringLiteral("activate")), 1);
    QCOMPARE(CountOutput(QStringLiteral("incomplete start-up message")), 1);
}

void TestSingleInstance::staleSocketIsReplaced()
{
    // A name left behind by a crashed instance answers nobody.
    QFile stale(WindowServerPath());
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    QFile staleInstance(m_runtime->path() + QStringLiteral("/TZNmonitorMulti-Start"));
    QVERIFY(staleInstance.open(QIODevice::WriteOnly));
    staleInstance.close();

    m_first.reset(new QProcess);
    m_first->setProcessEnvironment(Environment());
    m_first->setProcessChannelMode(QProcess::MergedChannels);
    m_first->start(QStringLiteral(TZN_MONITOR_EXE), QStringList());
    QVERIFY(m_first->waitForStarted(10000));
    QElapsedTimer timer;
    timer.start();
    struct stat st;
    bool isSocket = false;
    while (!isSocket && timer.elapsed() < 20000) {
        QTest::qWait(50);
        isSocket = ::stat(QFile::encodeName(WindowServerPath()).constData(), &st) == 0 && S_ISSOCK(st.st_mode);
    }
    QVERIFY2(isSocket, "the stale name was not taken over");
    QCOMPARE(RunSecond(), 0);
    QVERIFY(WaitForOutput(QStringLiteral("activate (Multi-StartUp)"), 5000));
}

void TestSingleInstance::startSnapshotArgument_data()
{
    QTest::addColumn<QString>("argument"); // "=saved" names the saved snapshot itself
    QTest::addColumn<QByteArray>("argumentData");
    QTest::addColumn<bool>("expectFailure");
    QTest::addColumn<QByteArray>("expectSaved");

    QTest::newRow("missing file keeps the saved snapshot") << "absent.nms" << QByteArray() << true
                                                           << QByteArray("saved");
    QTest::newRow("the saved snapshot itself") << "=saved" << QByteArray() << false << QByteArray("saved");
    QTest::newRow("good file replaces it") << "start.nms" << QByteArray("from the command line") << false
                                           << QByteArray("from the command line");
}

void TestSingleInstance::startSnapshotArgument()
{
    QFETCH(QString, argument);
    QFETCH(QByteArray, argumentData);
    QFETCH(bool, expectFailure);
    QFETCH(QByteArray, expectSaved);

    QVERIFY(QDir().mkpath(DataFolder()));
    const QString saved = DataFolder() + QStringLiteral("/snapshot.nms");
    {
        QFile file(saved);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("saved");
    }
    if (argument == QLatin1String("=saved")) {
        argument = saved;
    } else {
        argument = m_home->path() + QLatin1Char('/') + argument;
        if (!argumentData.isEmpty()) {
            QFile file(argument);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(argumentData);
        }
    }

    StartFirst(QStringList{argument});
    // The window serves a second start only after its constructor, which
    // copies the snapshot, has returned (or, on failure, while it shows the
    // error box).
    QCOMPARE(RunSecond(), 0);
    QVERIFY2(WaitForOutput(QStringLiteral("activate (Multi-StartUp)"), 10000), qPrintable(m_firstOutput));
    QCOMPARE(CountOutput(QStringLiteral("[ERR][CopyStartSnapshotFile]")), expectFailure ? 1 : 0);

    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), expectSaved);
    // No temporary copy is left behind (setting.ini is created at start too).
    QStringList files = QDir(DataFolder()).entryList(QDir::Files | QDir::Hidden);
    files.removeAll(QStringLiteral("setting.ini"));
    QCOMPARE(files, QStringList{QStringLiteral("snapshot.nms")});
}

// A stop from the terminal or the session closes the window as its close
// button does: the closing steps run and the settings are written. The
// program's debug lines reach the terminal only when the logging rules ask
// for them.
void TestSingleInstance::terminationSignalClosesTheWindow_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("debugAsked");
    QTest::newRow("SIGTERM, debug lines off") << int(SIGTERM) << false;
    QTest::newRow("SIGINT, debug lines asked for") << int(SIGINT) << true;
    QTest::newRow("SIGHUP, debug lines asked for") << int(SIGHUP) << true;
}

void TestSingleInstance::terminationSignalClosesTheWindow()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, debugAsked);
    QProcessEnvironment env = Environment();
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    if (debugAsked)
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tzn.log=true"));
    m_first.reset(new QProcess);
    m_first->setProcessEnvironment(env);
    m_first->setProcessChannelMode(QProcess::MergedChannels);
    m_first->start(QStringLiteral(TZN_MONITOR_EXE), QStringList());
    QVERIFY2(m_first->waitForStarted(10000), qPrintable(m_first->errorString()));
    // The window server listens while the window is built; the signals are
    // taken over before that.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(WindowServerPath()), 20000);

    const QString config = m_home->path() + QStringLiteral("/config/Ostrel/Quorvane.conf");
    QVERIFY(!QSettings(config, QSettings::IniFormat).contains(QStringLiteral("geometry")));
    QCOMPARE(::kill(static_cast<pid_t>(m_first->processId()), signalNumber), 0);
    // The closing loop and the destructor's joins have their own bounds.
    QVERIFY(m_first->waitForFinished(30000));
    m_firstOutput += QString::fromLocal8Bit(m_first->readAll());
    QCOMPARE(m_first->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_first->exitCode(), 0);
    QVERIFY2(QSettings(config, QSettings::IniFormat).contains(QStringLiteral("geometry")), qPrintable(m_firstOutput));

    // A debug line starts with its date and time (after its category's name).
    static const QRegularExpression debugLine(
        QStringLiteral("^(tzn\\.log: )?\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} "),
        QRegularExpression::MultilineOption);
    QCOMPARE(m_firstOutput.contains(debugLine), debugAsked);
    if (debugAsked) {
        QVERIFY2(m_firstOutput.contains(QStringLiteral("TZNmonitor::closeEvent 0x1111")), qPrintable(m_firstOutput));
        QVERIFY2(m_firstOutput.contains(QStringLiteral("Destructor Finish")), qPrintable(m_firstOutput));
    }
}

TZN_TEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
