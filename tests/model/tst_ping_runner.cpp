// The ping runner's own process handling, through stand-in programs in place
// of ping: what reaches the program (the arguments as separate words, no
// shell, standard input from /dev/null, the C locale, no descriptor or
// blocked signal of the monitor's), how its end is judged (exit status,
// merged output, the round trip, a crash, a hang, a program that cannot be
// started), that a "no reply" from a ping that ran late is asked once more
// with the longest margin, that a stop kills and reaps it, and that many
// runs leave no zombie and no descriptor behind.

#include "ping_runner.h"
#include "test_helpers.h"

#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <memory>

#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Open descriptors of this process.
int OpenDescriptorCount()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

// Children of this process that have ended but were not reaped.
int ZombieChildren()
{
    int zombies = 0;
    const QString self = QString::number(::getpid());
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // "pid (comm) state ppid ...": comm may hold spaces.
        const QList<QByteArray> rest = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1 && rest.at(0) == "Z" && rest.at(1) == self.toLatin1())
            ++zombies;
    }
    return zombies;
}

} // namespace

class TestPingRunner : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void startKeepsWhatPingNeeds();
    void outcomes_data();
    void outcomes();
    void programThatCannotStart_data();
    void programThatCannotStart();
    void stopKillsAndReaps();
    void stopBeforeTheRunStartsNothing();
    void manyRunsLeaveNoZombie();
    void marginFollowsLateness_data();
    void marginFollowsLateness();

private:
    // A stand-in ping in its own folder (named so that a shell would split
    // it), running body under /bin/sh; it logs its arguments, one run a line.
    QString StandIn(const QString &body);
    QStringList Runs() const;

    QTemporaryDir m_dir;
    QString m_folder;
};

void TestPingRunner::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_folder = m_dir.filePath(QStringLiteral("a b;c $(x)"));
    QVERIFY(QDir().mkpath(m_folder));
}

void TestPingRunner::init()
{
    CPingRunner::ForgetLateness();
    QFile::remove(m_dir.filePath(QStringLiteral("runs")));
}

QString TestPingRunner::StandIn(const QString &body)
{
    const QString path = m_folder + QStringLiteral("/ping");
    return WriteScript(path, QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1/runs'\n%2\n").arg(m_dir.path(), body))
               ? path
               : QString();
}

QStringList TestPingRunner::Runs() const
{
    return FileLines(m_dir.filePath(QStringLiteral("runs")));
}

void TestPingRunner::startKeepsWhatPingNeeds()
{
    // A descriptor that would be inherited (no close-on-exec) and a blocked
    // alarm on the calling thread: neither may reach ping.
    const int opened = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    QVERIFY(opened >= 0);
    const int leaked = ::fcntl(opened, F_DUPFD, 200); // the copy is inherited by default
    ::close(opened);
    QVERIFY(leaked >= 200);
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    sigset_t before;
    QCOMPARE(pthread_sigmask(SIG_BLOCK, &alarm, &before), 0);
    qputenv("LC_ALL", "ja_JP.UTF-8");

    const QString seen = m_dir.filePath(QStringLiteral("seen"));
    CPingRunner runner(nullptr);
    // The blocked signals are read first, by the shell itself: a shell
    // blocks every signal while it waits for a child (a reader such as grep,
    // or a command substitution) and may clear its mask afterwards, so only
    // this first look sees the mask that the program was started with.
    runner.SetProgram(StandIn(QStringLiteral("{ while read -r line; do\n"
                                             "    case \"$line\" in SigBlk:*) echo \"$line\" ;; esac\n"
                                             "  done < /proc/$$/status\n"
                                             "  echo \"count=$#\"; for a in \"$@\"; do echo \"arg=$a\"; done\n"
                                             "  echo \"stdin=$(readlink /proc/$$/fd/0)\"\n"
                                             "  echo \"LC_ALL=$LC_ALL\"\n"
                                             "  [ -e /proc/$$/fd/%1 ] && echo leaked; } > '%2'\n"
                                             "exit 0")
                                  .arg(leaked)
                                  .arg(seen)));
    CPingRunner::StResult run = runner.Run(QStringLiteral("127.0.0.1"), 1);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::close(leaked);
    qunsetenv("LC_ALL");

    QCOMPARE(int(run.result), int(CPingRunner::eAnswered));
    QCOMPARE(run.pings, 1);
    QFile file(seen);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList expected{QStringLiteral("SigBlk:\t0000000000000000"),
                               QStringLiteral("count=6"),
                               QStringLiteral("arg=-n"),
                               QStringLiteral("arg=-c"),
                               QStringLiteral("arg=1"),
                               QStringLiteral("arg=-W"),
                               QStringLiteral("arg=1.1"),
                               QStringLiteral("arg=127.0.0.1"),
                               QStringLiteral("stdin=/dev/null"),
                               QStringLiteral("LC_ALL=C")};
    QCOMPARE(lines, expected);
}

void TestPingRunner::outcomes_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("detail"); // a part of it
    QTest::addColumn<QStringList>("waits"); // the -W of each ping started

    const QStringList once{QStringLiteral("1.1")};
    QTest::newRow("reply") << "exit 0" << int(CPingRunner::eAnswered) << "" << once;
    QTest::newRow("no reply") << "exit 1" << int(CPingRunner::eNoAnswer) << "" << once;
    QTest::newRow("reply in time")
        << "echo '64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.051 ms'; exit 0" << int(CPingRunner::eAnswered)
        << "" << once;
    // Standard error is read with standard output: ping's reply there, too
    // slow for the wait, is no reply.
    QTest::newRow("slow reply on standard error")
        << "echo '64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=2500 ms' >&2; exit 0"
        << int(CPingRunner::eNoAnswer) << "" << once;
    QTest::newRow("ping's own error")
        << "echo 'ping: socket: Operation not permitted' >&2; exit 2" << int(CPingRunner::eCouldNotRun)
        << "failed with exit status 2: ping: socket: Operation not permitted" << once;
    QTest::newRow("crash") << "kill -SEGV $$" << int(CPingRunner::eCouldNotRun) << "crashed" << once;
    // More output than a pipe holds does not block the program.
    QTest::newRow("long output") << "head -c 1000000 /dev/zero | tr '\\0' x; exit 0" << int(CPingRunner::eAnswered)
                                 << "" << once;
    // A child of the program that keeps the pipe open does not hold the run.
    QTest::newRow("pipe held by a child")
        << QStringLiteral("sleep 60 & echo $! > '%1/child'; exit 0").arg(m_dir.path()) << int(CPingRunner::eAnswered)
        << "" << once;
    // Ended long after its own wait and margin (1.1 s): the "no reply" may
    // have lost an answer, so the address is asked again with 2 s.
    QTest::newRow("late no reply") << "sleep 1.6; exit 1" << int(CPingRunner::eNoAnswer) << ""
                                   << QStringList{QStringLiteral("1.1"), QStringLiteral("3")};
    QTest::newRow("hang") << "exec sleep 60" << int(CPingRunner::eCouldNotRun) << "did not end within 3100 ms"
                          << once;
}

void TestPingRunner::outcomes()
{
    QFETCH(QString, body);
    QFETCH(int, result);
    QFETCH(QString, detail);
    QFETCH(QStringList, waits);
    QFile::remove(m_dir.filePath(QStringLiteral("child")));
    CPingRunner runner(nullptr);
    runner.SetProgram(StandIn(body));
    const CPingRunner::StResult run = runner.Run(QStringLiteral("127.0.0.1"), 1);

    QFile child(m_dir.filePath(QStringLiteral("child")));
    if (child.open(QIODevice::ReadOnly))
        ::kill(static_cast<pid_t>(child.readAll().trimmed().toInt()), SIGKILL);
    QVERIFY2(run.result == result, qPrintable(QStringLiteral("%1: %2").arg(run.result).arg(run.detail)));
    QVERIFY2(run.detail.contains(detail), qPrintable(run.detail));
    QCOMPARE(run.pings, waits.size());
    QStringList seen;
    for (const QString &line : Runs())
        seen << line.section(QLatin1Char(' '), 4, 4);
    QCOMPARE(seen, waits);
    QCOMPARE(ZombieChildren(), 0);
}

void TestPingRunner::programThatCannotStart_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("detail");
    const QString plainFile = m_dir.filePath(QStringLiteral("not-executable"));
    QFile file(plainFile);
    if (file.open(QIODevice::WriteOnly))
        file.write("#!/bin/sh\nexit 0\n");
    file.close();
    QTest::newRow("missing") << m_dir.filePath(QStringLiteral("no-such-ping"))
                             << QStringLiteral("cannot be started: No such file or directory");
    QTest::newRow("not executable") << plainFile << QStringLiteral("cannot be started: Permission denied");
    QTest::newRow("a folder") << m_dir.path() << QStringLiteral("cannot be started: Permission denied");
}

void TestPingRunner::programThatCannotStart()
{
    QFETCH(QString, program);
    QFETCH(QString, detail);
    CPingRunner runner(nullptr);
    runner.SetProgram(program);
    const CPingRunner::StResult run = runner.Run(QStringLiteral("127.0.0.1"), 1);
    QCOMPARE(int(run.result), int(CPingRunner::eCouldNotRun));
    QVERIFY2(run.detail.startsWith(program + QLatin1Char(' ')) && run.detail.endsWith(detail), qPrintable(run.detail));
    QCOMPARE(run.pings, 0);
}

void TestPingRunner::stopKillsAndReaps()
{
    const QString pidFile = m_dir.filePath(QStringLiteral("pid"));
    QFile::remove(pidFile);
    std::atomic<bool> stop{false};
    CPingRunner runner(&stop);
    // The stand-in's process becomes the long wait itself (exec), as ping is.
    runner.SetProgram(StandIn(QStringLiteral("echo $$ > '%1'; exec sleep 60").arg(pidFile)));
    CPingRunner::StResult run;
    std::unique_ptr<QThread> thread(QThread::create([&] { run = runner.Run(QStringLiteral("127.0.0.1"), 20); }));
    thread->start();
    // Once the shell has become sleep (exec), the stop must end sleep itself.
    qint64 pid = 0;
    QVERIFY(WaitUntil(
        [&] {
            QFile file(pidFile);
            if (file.open(QIODevice::ReadOnly))
                pid = file.readAll().trimmed().toLongLong();
            QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
            return pid > 0 && command.open(QIODevice::ReadOnly) && command.readAll().startsWith("sleep");
        },
        20000, WaitTurn::Sleep));
    stop.store(true);
    runner.Interrupt();
    QVERIFY(thread->wait(20000));
    QCOMPARE(int(run.result), int(CPingRunner::eStopped));
    QCOMPARE(run.pings, 1);
    // Killed and reaped: no process of that number is left, not even a
    // zombie, and it is no longer a child to wait for.
    QVERIFY(!QFile::exists(QStringLiteral("/proc/%1").arg(pid)));
    errno = 0;
    QCOMPARE(::waitpid(static_cast<pid_t>(pid), nullptr, WNOHANG), -1);
    QCOMPARE(errno, ECHILD);
}

void TestPingRunner::stopBeforeTheRunStartsNothing()
{
    std::atomic<bool> stop{true};
    CPingRunner runner(&stop);
    runner.SetProgram(StandIn(QStringLiteral("exit 0")));
    const CPingRunner::StResult run = runner.Run(QStringLiteral("127.0.0.1"), 1);
    QCOMPARE(int(run.result), int(CPingRunner::eStopped));
    QCOMPARE(run.pings, 0);
    QVERIFY(Runs().isEmpty());
}

void TestPingRunner::manyRunsLeaveNoZombie()
{
    const int descriptors = OpenDescriptorCount();
    CPingRunner answers(nullptr);
    answers.SetProgram(QStringLiteral("/bin/true"));
    CPingRunner silent(nullptr);
    silent.SetProgram(QStringLiteral("/bin/false"));
    for (int i = 0; i < 100; ++i) {
        CPingRunner &runner = i % 2 ? silent : answers;
        const CPingRunner::StResult run = runner.Run(QStringLiteral("127.0.0.1"), 1);
        QCOMPARE(int(run.result), int(i % 2 ? CPingRunner::eNoAnswer : CPingRunner::eAnswered));
    }
    QCOMPARE(ZombieChildren(), 0);
    QCOMPARE(OpenDescriptorCount(), descriptors);
}

// The margin beyond the reply wait follows how late pings ran: four times
// that lateness, 100 ms at least, 2 s at most, in steps of 50 ms; a later,
// smaller lateness does not lower it at once.
void TestPingRunner::marginFollowsLateness_data()
{
    QTest::addColumn<QList<double>>("lateness");
    QTest::addColumn<int>("margin");
    QTest::newRow("none seen") << QList<double>{} << 100;
    QTest::newRow("on time") << QList<double>{2.0, 0.5} << 100;
    QTest::newRow("early (negative)") << QList<double>{-50.0} << 100;
    QTest::newRow("a loaded machine") << QList<double>{30.0} << 150;
    QTest::newRow("a large delay, then small ones") << QList<double>{300.0, 1.0, 2.0} << 1200;
    QTest::newRow("beyond the largest") << QList<double>{5000.0} << 2000;
}

void TestPingRunner::marginFollowsLateness()
{
    QFETCH(QList<double>, lateness);
    QFETCH(int, margin);
    for (double ms : lateness)
        CPingRunner::NoteLateness(ms);
    // The lateness halves every 10 s: a quick look sees it whole or nearly.
    const int seen = CPingRunner::ReadMarginMs();
    QVERIFY2(seen <= margin && seen >= margin - 50, qPrintable(QString::number(seen)));
}

TZN_TEST_GUILESS_MAIN(TestPingRunner)
#include "tst_ping_runner.moc"
