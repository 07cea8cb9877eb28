// The race detector's view of Qt's locks in this build: a plain race is still
// reported, while data guarded by a QMutex (contended, or tried with a
// time-out) or written by a QThread before wait() returns is not. Each case runs in a child process of this test, so that its
// verdict is the child's exit code and report, not this process's.

#include "test_main.h"

#include <QtTest>

#include <atomic>
#include <thread>

namespace {

constexpr int kRounds = 20000;

// Two threads add to one plain counter; 'guard' decides how.
template <typename Guard>
int Count(Guard guard)
{
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < kRounds; ++i)
            guard([&] { ++counter; });
    };
    std::thread other(work);
    work();
    other.join();
    return counter;
}

int Unguarded()
{
    // The threads meet only at the end (join), so the detector must report.
    int value = 0;
    std::atomic<bool> go{false};
    std::thread other([&] {
        while (!go.load(std::memory_order_relaxed)) {
        }
        value = 1;
    });
    value = 2;
    go.store(true, std::memory_order_relaxed);
    other.join();
    return value > 0 ? 0 : 1;
}

int Locked()
{
    QMutex mutex;
    const int n = Count([&](auto add) {
        QMutexLocker lock(&mutex);
        add();
    });
    return n == 2 * kRounds ? 0 : 1;
}

int Tried()
{
    QMutex mutex;
    const int n = Count([&](auto add) {
        while (!mutex.tryLock(5)) {
        }
        add();
        mutex.unlock();
    });
    return n == 2 * kRounds ? 0 : 1;
}

class Writer : public QThread
{
public:
    int value = 0;

protected:
    void run() override { value = 7; }
};

int Waited()
{
    // Both orders: wait() before and after the thread has finished.
    for (int round = 0; round < 50; ++round) {
        Writer writer;
        writer.start();
        if (round % 2)
            QThread::msleep(2);
        if (!writer.wait(5000) || writer.value != 7)
            return 1;
    }
    return 0;
}

int RunCase(const QString &name)
{
    if (name == QLatin1String("unguarded"))
        return Unguarded();
    if (name == QLatin1String("locked"))
        return Locked();
    if (name == QLatin1String("tried"))
        return Tried();
    if (name == QLatin1String("waited"))
        return Waited();
    return 2;
}

} // namespace

class TestTsanLocks : public QObject
{
    Q_OBJECT
private slots:
    void verdict_data();
    void verdict();
};

void TestTsanLocks::verdict_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("reported");
    QTest::newRow("no lock") << "unguarded" << true;
    QTest::newRow("QMutexLocker, contended") << "locked" << false;
    QTest::newRow("QMutex::tryLock with a time-out") << "tried" << false;
    QTest::newRow("QThread::wait") << "waited" << false;
}

void TestTsanLocks::verdict()
{
    QFETCH(QString, name);
    QFETCH(bool, reported);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The options of the suite, so that the suppressions are shown not to
    // hide a race of ours.
    QVERIFY(env.value(QStringLiteral("TSAN_OPTIONS")).contains(QLatin1String("suppressions=")));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--case"), name});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray err = child.readAllStandardError();
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(err.contains("WARNING: ThreadSanitizer"), reported);
    QCOMPARE(child.exitCode(), reported ? 66 : 0);
    if (reported)
        QVERIFY2(err.contains("data race") && err.contains("Unguarded"), err.constData());
}

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--case") == 0)
        return RunCase(QString::fromLatin1(argv[2]));
    QCoreApplication app(argc, argv);
    TestTsanLocks test;
    return TznTestMain::Exec(&test, argc, argv);
}

#include "tst_tsan_locks.moc"
