// The CONFIG transfer threads against simulated switches on a private link:
// what the switch receives and keeps, what the file receives, and the result
// each failure gives in the main window's result list. The full-disk case
// runs in a small tmpfs mounted in this test's own mount namespace.

#include "config_sim_fixture.h"
#include "config_transfer_threads.h"
#include "chosen_paths.h"
#include "private_home.h"

#include "test_main.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <memory>

using namespace config_sim;

class TestConfigThreads : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void import_data();
    void import();
    void exportToFile_data();
    void exportToFile();
    void exportIntoFullDisk();
    void startRunsOnce();

private:
    // Runs the thread to its end; the one result it left in the list.
    StSlavesOperateResult Run(CConfigTransferThread &thread);

    QTemporaryDir m_dir;
    CSimRig m_rig;
    bool m_simReady = false;
};

void TestConfigThreads::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(UsePrivateHome(m_dir.filePath(QStringLiteral("home"))));
    // Every test of this class needs the simulated switches, so the skip stands here and takes all
    // of them with it.
    if (!CSimSession::Available())
        QSKIP("needs root (network namespaces and raw capture); skipped in this unprivileged run");
    QVERIFY(StartRig(m_rig, QJsonArray{Agent(1)}));
    m_simReady = true;
}

void TestConfigThreads::cleanupTestCase()
{
    QString error;
    QVERIFY2(m_rig.Stop(&error), qPrintable(error));
}

void TestConfigThreads::init()
{
    if (!m_simReady)
        return;
    m_rig.m_session.Clear();
    // Resets the held CONFIG and the failure setting in one command. Both matter: a successful
    // import changes the first, a failing row leaves the second behind.
    QVERIFY(m_rig.Sim(QStringLiteral("config_set %1 {\"hex\": \"%2\", \"config_fail\": null}")
                          .arg(CSimSession::MacText(MacOf(1)), QString::fromLatin1(HeldConfig(1).toHex())))
                .value(QStringLiteral("ok"))
                .toBool());
}

// Returns a default result when the list is empty, so a thread that reports nothing fails the
// caller's comparisons and does not crash the test.
StSlavesOperateResult TestConfigThreads::Run(CConfigTransferThread &thread)
{
    // Connected before the start, so that even a thread that fails at once cannot send its signal
    // unseen.
    QSignalSpy finished(&thread, &CConfigTransferThread::FinUpdate);
    thread.Start();
    // On failure the test macros return without a value, which does not compile in a function that
    // returns a result. The lambda takes that return, and this function goes on.
    [&]() { QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, 60000 * TimingSlack()); }();
    // The signal can arrive while the thread is still finishing. The caller destroys the thread
    // object soon after, which is allowed only once the thread has ended.
    thread.wait();
    const QList<StSlavesOperateResult> results = m_rig.m_services.GetSlavesOperateResultList();
    [&]() { QCOMPARE(results.size(), 1); }();
    return results.value(0);
}

// Each row: the file's bytes (a size of -1: no file at that path, -2: a
// named pipe, -3: a link to /dev/zero), the switch's failure setting, and the
// result the thread must report.
void TestConfigThreads::import_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<qint64>("sparseSize");
    QTest::addColumn<QString>("fail");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("switchResult");
    // Tells why the PC gave up by itself. In the rows of this test it is 0 when the switch was
    // involved, and set together with a result of -1 when the file was refused before sending.
    QTest::addColumn<int>("otherError");
    QTest::addColumn<bool>("sent");

    // The model line is counted as 13 bytes, so 1523 bytes of data follow and the file has exactly
    // 1536, that is 3 times 512. A length that ends on a block boundary is the case that needs an
    // empty last block.
    const QByteArray own = (kModel + QStringLiteral("\n")).toLatin1() + CSimSession::SeededBytes(1536 - 13, 7);
    QTest::newRow("1536 bytes: three full blocks and an empty one") << own << qint64(0) << QString() << 0 << 0 << 0 << true;
    QTest::newRow("another model's file is refused")
        << QByteArray("GRV5897-8G\nvlan 1\n") << qint64(0) << QString() << int(TZN_RET_TRANSFER_FAILED) << 4 << 0 << true;
    QTest::newRow("silent switch") << own << qint64(0) << QStringLiteral("{\"block\": 0, \"answer\": \"silent\"}")
                                   << int(TZN_RET_TRANSFER_TIMEOUT) << 0 << 0 << true;
    QTest::newRow("access refused") << own << qint64(0) << QStringLiteral("{\"block\": 0, \"answer\": 7}")
                                    << int(TZN_RET_TRANSFER_FAILED) << 7 << 0 << true;
    QTest::newRow("empty file") << QByteArray() << qint64(0) << QString() << -1 << 0 << int(CONFIG_ERROR_EMPTY) << false;
    // One byte above the limit, the smallest size that must be refused.
    QTest::newRow("above 16 MB") << QByteArray() << qint64(kConfigFileMaxBytes + 1) << QString() << -1 << 0
                                 << int(CONFIG_ERROR_TOO_LARGE) << false;
    QTest::newRow("no such file") << QByteArray() << qint64(-1) << QString() << -1 << 0 << int(CONFIG_ERROR_OPEN_READ)
                                  << false;
    QTest::newRow("named pipe, never opened") << QByteArray() << qint64(-2) << QString() << -1 << 0
                                              << int(CONFIG_ERROR_OPEN_READ) << false;
    QTest::newRow("endless device, never opened") << QByteArray() << qint64(-3) << QString() << -1 << 0
                                                  << int(CONFIG_ERROR_OPEN_READ) << false;
}

void TestConfigThreads::import()
{
    REQUIRE_SIM();
    QFETCH(QByteArray, data);
    QFETCH(qint64, sparseSize);
    QFETCH(QString, fail);
    QFETCH(int, result);
    QFETCH(int, switchResult);
    QFETCH(int, otherError);
    QFETCH(bool, sent);

    const QString mac = CSimSession::MacText(MacOf(1));
    if (!fail.isEmpty())
        QVERIFY(m_rig.Sim(QStringLiteral("config_set %1 {\"config_fail\": %2}").arg(mac, fail)).value("ok").toBool());
    const QString path = m_dir.filePath(QStringLiteral("import.conf"));
    // Removes what the row before left under this name. For a link this deletes the link itself,
    // not /dev/zero.
    QFile::remove(path);
    if (sparseSize > 0) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Extending the file by resize sets its length without writing 16 MB of data. The thread
        // is expected to refuse it for that length.
        QVERIFY(file.resize(sparseSize));
    } else if (sparseSize == 0) {
        WriteFile(path, data);
    }
    // Kept until the end of the test, so that the pipe is guarded for the whole run of the thread
    // and can still be asked afterwards.
    std::unique_ptr<CFifoGuard> fifo;
    if (sparseSize == -2) {
        fifo.reset(new CFifoGuard(path));
        QVERIFY(fifo->IsValid());
    } else if (sparseSize == -3) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    }

    CConfigApplyThread thread(nullptr, MacOf(1), path);
    const StSlavesOperateResult got = Run(thread);
    if (fifo)
        QVERIFY2(!fifo->Released(), "the thread opened the pipe and waited for a writer");
    QCOMPARE(got.mac, MacOf(1));
    QCOMPARE(got.result, result);
    QCOMPARE(got.switchResult, switchResult);
    QCOMPARE(got.otherError, otherError);
    // The list knows one state for success, 1, and one for every failure, 4; the reason is in the
    // other three fields.
    QCOMPARE(got.state, result == 0 ? 1 : 4);

    const QList<StStart> starts = ConfigStarts(m_rig);
    QCOMPARE(!starts.isEmpty(), sent);
    if (!sent)
        return;
    // The start carries zlib's CRC-32 of the file, big-endian.
    QCOMPARE(starts.first().body.value("value").toObject().value("hex").toString(),
             QString::fromLatin1(CSimSession::Crc32Bytes(data).toHex()));
    const QByteArray held = HeldBySwitch(m_rig, 1);
    // After a failure the switch must still hold its first CONFIG: a transfer that was refused or
    // broken off replaces nothing.
    QCOMPARE(held, result == 0 ? data : HeldConfig(1));
    if (result == 0) {
        const QJsonObject report = m_rig.Sim(QStringLiteral("config %1").arg(mac)).value("config").toObject();
        // Pairs of block number and length. The 1536 bytes fill blocks 1 to 3, and block 4 with
        // length 0 marks the end.
        QCOMPARE(CSimSession::JsonText(report.value("blocks")), QStringLiteral("[[1,512],[2,512],[3,512],[4,0]]"));
        QCOMPARE(report.value("crc_ok").toBool(), true);
        // 1536 / 512 + 1 gives 4, so the progress maximum counts the empty last block as well.
        QCOMPARE(m_rig.m_services.ConfigMax(), 1536 / 512 + 1);
    }
}

void TestConfigThreads::exportToFile_data()
{
    QTest::addColumn<QString>("fail");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("switchResult");

    QTest::newRow("held file") << QString() << 0 << 0;
    QTest::newRow("no CONFIG on the switch") << QStringLiteral("{\"block\": 0, \"answer\": 9}")
                                             << int(TZN_RET_TRANSFER_FAILED) << 9;
    // The first block has already arrived when this failure comes, so it is the row that shows
    // whether data received so far is left behind as a file.
    QTest::newRow("fails after the first block") << QStringLiteral("{\"block\": 2, \"answer\": 9}")
                                                 << int(TZN_RET_TRANSFER_FAILED) << 9;
    // No answer came that could carry a code, so the switch's result stays 0 and the time-out is
    // told by the thread's own result.
    QTest::newRow("silent switch") << QStringLiteral("{\"block\": 1, \"answer\": \"silent\"}")
                                   << int(TZN_RET_TRANSFER_TIMEOUT) << 0;
}

void TestConfigThreads::exportToFile()
{
    REQUIRE_SIM();
    QFETCH(QString, fail);
    QFETCH(int, result);
    QFETCH(int, switchResult);

    const QString mac = CSimSession::MacText(MacOf(1));
    if (!fail.isEmpty())
        QVERIFY(m_rig.Sim(QStringLiteral("config_set %1 {\"config_fail\": %2}").arg(mac, fail)).value("ok").toBool());
    const QString path = m_dir.filePath(QStringLiteral("export.conf"));
    // A file from the "held file" row would make the failing rows look as if they had left one.
    QFile::remove(path);
    CSlavesOperateThread thread(nullptr, MacOf(1), path);
    const StSlavesOperateResult got = Run(thread);
    QCOMPARE(got.result, result);
    QCOMPARE(got.switchResult, switchResult);
    // In these rows the failure comes from the switch or from its silence, not from the PC's side;
    // exportIntoFullDisk covers a failing write.
    QCOMPARE(got.otherError, 0);
    if (result == 0)
        QCOMPARE(ReadFile(path), HeldConfig(1));
    else
        QVERIFY2(!QFile::exists(path), "a failed transfer leaves no file behind");
}

void TestConfigThreads::exportIntoFullDisk()
{
    REQUIRE_SIM();
    // A mount namespace of this thread's own (the export thread, started
    // from here, inherits it), so the tmpfs is seen by nobody else and goes
    // away with the test.
    QVERIFY2(unshare(CLONE_NEWNS) == 0, strerror(errno));
    // The new namespace starts as a copy whose mounts may still be shared with the original.
    // Marking them private, down through the whole tree, keeps the mount below from spreading
    // back.
    QVERIFY2(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, strerror(errno));
    const QString mountPoint = m_dir.filePath(QStringLiteral("full"));
    QVERIFY(QDir().mkpath(mountPoint));
    QVERIFY2(mount("tmpfs", mountPoint.toLocal8Bit().constData(), "tmpfs", 0, "size=64k") == 0, strerror(errno));
    // Unmounts in its destructor, so it also happens when a check below returns early. MNT_DETACH
    // takes the mount out of the tree even if something still uses it, and m_dir's folder can then
    // be removed.
    struct Unmount {
        QByteArray path;
        ~Unmount() { umount2(path.constData(), MNT_DETACH); }
    } unmount{mountPoint.toLocal8Bit()};

    const QString older = mountPoint + QStringLiteral("/older.conf");
    // Written while there is still room; the filler takes the rest afterwards.
    WriteFile(older, QByteArray("an older export\n"));
    {
        // Fill the file system to the last block.
        QFile filler(mountPoint + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray chunk(4096, 'x');
        // 64 chunks of 4096 bytes are 256 KiB, four times the size of the file system, so the loop
        // ends at a failed write and not at its count. The flush is needed because QFile buffers:
        // without it a write can succeed though the disk is full.
        for (int i = 0; i < 64 && filler.write(chunk) == chunk.size() && filler.flush(); ++i) {
        }
        // Tries to use up a remainder smaller than a chunk. The result is not looked at, because
        // failing is what is expected here.
        filler.write(QByteArray(1, 'x'));
        filler.flush();
    }

    // Exports once over an existing file and once to a new name, as the two must fail differently
    // on the disk: the first keeps its old content, the second must not appear.
    for (const QString &name : {QStringLiteral("older.conf"), QStringLiteral("new.conf")}) {
        const QString path = mountPoint + QLatin1Char('/') + name;
        CSlavesOperateThread thread(nullptr, MacOf(1), path);
        const StSlavesOperateResult got = Run(thread);
        QCOMPARE(got.result, -1);
        // The switch works in this test, so the failure has to be reported as a write error on the
        // PC, with -1 and not with a transfer code.
        QCOMPARE(got.otherError, int(CONFIG_ERROR_WRITE));
        QCOMPARE(got.state, 4);
    }
    // Holds only if the old file is left alone until the new content is completely written;
    // opening it for writing directly would already have emptied it.
    QCOMPARE(ReadFile(older), QByteArray("an older export\n"));
    QVERIFY2(!QFile::exists(mountPoint + QStringLiteral("/new.conf")), "no partial file");
    // Hidden files are included so that a temporary file left behind by the export, whose name may
    // start with a dot, would be counted.
    QCOMPARE(QDir(mountPoint).entryList(QDir::Files | QDir::Hidden).size(), 2);   // older.conf and the filler
}

void TestConfigThreads::startRunsOnce()
{
    REQUIRE_SIM();
    // A thread that has reported does nothing when run again.
    const QString path = m_dir.filePath(QStringLiteral("once.conf"));
    WriteFile(path, HeldConfig(1));
    CConfigApplyThread thread(nullptr, MacOf(1), path);
    // The result is not compared here; Run itself checks that the thread reported once.
    Run(thread);
    QVERIFY(thread.IsDone());
    const int starts = ConfigStarts(m_rig).size();
    // Emptied so that a result from the second run could not hide behind the first one.
    m_rig.m_services.ClearSlavesOperateResultList();
    // Calls start() and not Start(), which Run uses, so the thread's code is entered a second time
    // on the finished object.
    thread.start();
    QVERIFY(thread.wait(30000));
    // The same number of starts as after the first run, and below it an empty result list: the
    // second run neither sent nor reported anything.
    QCOMPARE(ConfigStarts(m_rig).size(), starts);
    QVERIFY(m_rig.m_services.GetSlavesOperateResultList().isEmpty());
}

TZN_TEST_MAIN(TestConfigThreads)
#include "tst_config_threads.moc"
