// The library environment: the shared instance's reference count (also
// from many threads at once), private environments, and the host helpers
// judged against the C library.

#include "aud_env.h"
#include "aud_host.h"
#include "aud_log.h"

#include "test_main.h"

#include <QtTest>

#if __has_include("aud_event_loop.h")
#include "aud_event_loop.h"
// The event loop header is looked for at compile time, so the test still builds where it is
// absent; withEventLoop then skips itself.
#define HAVE_EVENT_LOOP 1
#endif

#include <arpa/inet.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

// Checks the counted open and close of the shared environment, private environments, and the host
// helpers. The shared environment is state of the whole process, so the tests that open it also
// close it, and several check that none is left. The platform start and stop counters are compared
// with values read at the start of a test, because they run on from one test to the next. Where an
// answer depends on the machine, it is judged against inet_aton, gethostname, uname, getpid or Qt
// instead of a fixed text.
class TestAudEnv : public QObject
{
    Q_OBJECT

private slots:
    void sharedOpenedTwiceClosedTwice();
    void initAfterOpenChangesNothing();
    void initWithCallerLogger();
    void setLoggerFreesOwnedOne();
    void privateEnvironments();
    void withEventLoop();
    void nullArguments();
    void concurrentOpenClose();

    void inetAtonMatchesC_data();
    void inetAtonMatchesC();
    void hostName();
    void osVersion();
    void appDataPath();
    void fileReplace();
    void moduleDir();
};

void TestAudEnv::sharedOpenedTwiceClosedTwice()
{
    // Both counters keep running for the life of the process, so only differences count; absolute
    // numbers would depend on which tests ran before.
    const unsigned starts = aud_platform_startup_count();
    const unsigned stops = aud_platform_shutdown_count();
    QVERIFY(!aud_env_get_shared());

    aud_env *a = nullptr, *b = nullptr;
    QCOMPARE(aud_env_open(&a), AUD_SUCCESS);
    QCOMPARE(aud_env_open(&b), AUD_SUCCESS);
    QCOMPARE(a, b);
    // Two opens give one instance with two references, and the platform start below has run once,
    // not twice.
    QCOMPARE(a->ref_count, 2);
    QVERIFY(a->logger);
    QVERIFY(!aud_env_get_event_loop(a));
    QCOMPARE(a->flags, uint32_t(AUD_ENV_FLAG_OWN_LOGGER));
    QCOMPARE(aud_platform_startup_count(), starts + 1);
    // The default logger writes nothing at all.
    QCOMPARE(aud_logger_get_max_level(a->logger), AUD_LOG_NONE);

    // Kept to show that the first close, which takes the count from 2 to 1, neither swaps nor
    // drops the logger and shuts nothing down.
    aud_logger *logger = a->logger;
    aud_env_close(a);
    QCOMPARE(aud_env_get_shared(), b);
    QCOMPARE(b->logger, logger);
    QCOMPARE(aud_platform_shutdown_count(), stops);

    aud_env_close(b);
    QVERIFY(!aud_env_get_shared());
    // Reads the instance after its last close, so the shared environment's storage has to outlive
    // its references; only its contents are released.
    QVERIFY(!b->logger);
    QCOMPARE(aud_platform_shutdown_count(), stops + 1);
    // A close too many changes nothing.
    aud_env_close(b);
    QCOMPARE(aud_platform_shutdown_count(), stops + 1);
    aud_env_close(nullptr);

    // A later open starts from the beginning.
    QCOMPARE(aud_env_open(&a), AUD_SUCCESS);
    // Also proves the surplus close left the count alone: had it gone to -1, this open would give
    // 0.
    QCOMPARE(a->ref_count, 1);
    QCOMPARE(aud_platform_startup_count(), starts + 2);
    aud_env_close(a);
}

void TestAudEnv::initAfterOpenChangesNothing()
{
    aud_env *env = nullptr;
    QCOMPARE(aud_env_open(&env), AUD_SUCCESS);
    aud_logger *before = env->logger;
    aud_logger *mine = aud_logger_new();
    // Starts as a non-null junk pointer, so the null check below proves that a refused init clears
    // its output. Starting from null would pass even if nothing was written.
    aud_env *out = reinterpret_cast<aud_env *>(1);
    QCOMPARE(aud_env_init(&out, mine, nullptr), AUD_ERR_INVALIDSTATE);
    QVERIFY(!out);
    QCOMPARE(env->logger, before);
    QCOMPARE(env->ref_count, 1);
    aud_env_close(env);
    // The refused init did not take the logger over, so freeing it stays with the test.
    aud_logger_free(mine);
}

void TestAudEnv::initWithCallerLogger()
{
    aud_logger *mine = aud_logger_new();
    aud_env *env = nullptr;
    QCOMPARE(aud_env_init(&env, mine, nullptr), AUD_SUCCESS);
    QCOMPARE(env->logger, mine);
    // The ownership flag decides whether the last close frees the logger; it must be clear for one
    // that the caller passed in.
    QCOMPARE(env->flags & AUD_ENV_FLAG_OWN_LOGGER, 0u);
    aud_env_close(env);
    // Not owned, so still ours to use and free (ASan judges this).
    aud_logger_set_name(mine, "still alive");
    aud_logger_free(mine);
}

void TestAudEnv::setLoggerFreesOwnedOne()
{
    aud_env *env = nullptr;
    QCOMPARE(aud_env_open(&env), AUD_SUCCESS);
    aud_logger *mine = aud_logger_new();
    // The open made a default logger that the environment owns. Replacing it has to free that one
    // here, as the environment holds no other pointer to it, and clear the flag so that the close
    // leaves the caller's logger alone.
    QCOMPARE(aud_env_set_logger(env, mine), AUD_SUCCESS);
    QCOMPARE(env->flags & AUD_ENV_FLAG_OWN_LOGGER, 0u);
    // Null is refused, so a caller cannot strip an open environment of its logger this way.
    QCOMPARE(aud_env_set_logger(env, nullptr), AUD_ERR_INVALIDPARAMETER);
    aud_env_close(env);
    aud_logger_free(mine);
}

void TestAudEnv::privateEnvironments()
{
    const unsigned starts = aud_platform_startup_count();
    aud_logger *mine = aud_logger_new();
    aud_env *env = nullptr;
    // Only the address of a local variable, never a working loop. That is enough because the
    // environment just stores the pointer; were it to run or free the loop, it would be acting on
    // this stack slot.
    aud_event_loop *fake_loop = reinterpret_cast<aud_event_loop *>(&env);
    QCOMPARE(aud_env_new(&env, mine, fake_loop), AUD_SUCCESS);
    // Exactly the private flag: logger and loop were both supplied, so neither ownership flag may
    // be set.
    QCOMPARE(env->flags, uint32_t(AUD_ENV_FLAG_PRIVATE));
    QCOMPARE(env->ref_count, 1);
    QCOMPARE(env->logger, mine);
    QCOMPARE(aud_env_get_event_loop(env), fake_loop);
    // A private environment is not the shared one and starts nothing.
    QVERIFY(!aud_env_get_shared());
    QCOMPARE(aud_platform_startup_count(), starts);
    aud_env_close(env);
    aud_logger_free(mine);

    // This variant leaves the logger null, while aud_env_new makes one of its own when given none,
    // as withEventLoop checks.
    QCOMPARE(aud_env_new_loop_only(&env, fake_loop), AUD_SUCCESS);
    QVERIFY(!env->logger);
    aud_env_close(env);
}

void TestAudEnv::withEventLoop()
{
#ifndef HAVE_EVENT_LOOP
    QSKIP("built without the event loop module");
#else
    aud_env *a = nullptr, *b = nullptr;
    QCOMPARE(aud_env_open_with_event_loop(&a), AUD_SUCCESS);
    aud_event_loop *loop = aud_env_get_event_loop(a);
    QVERIFY(loop);
    QCOMPARE(a->flags, uint32_t(AUD_ENV_FLAG_OWN_LOGGER | AUD_ENV_FLAG_OWN_EVENT_LOOP));
    // A later open of either kind only adds a reference.
    QCOMPARE(aud_env_open(&b), AUD_SUCCESS);
    // The plain open hands back the loop too, because both opens share one instance.
    QCOMPARE(aud_env_get_event_loop(b), loop);
    aud_env_close(b);
    // One reference is left after closing b, so the loop must survive until a is closed.
    QCOMPARE(aud_env_get_event_loop(a), loop);
    aud_env_close(a);
    QVERIFY(!aud_env_get_shared());

    // The shared environment opened plainly first keeps having no loop.
    QCOMPARE(aud_env_open(&a), AUD_SUCCESS);
    // Success does not promise a loop here: the first open decided that there is none. A caller
    // that needs one has to check for null.
    QCOMPARE(aud_env_open_with_event_loop(&b), AUD_SUCCESS);
    QVERIFY(!aud_env_get_event_loop(b));
    aud_env_close(b);
    aud_env_close(a);

    // A private environment makes and owns what it is not given (ASan
    // judges that both are freed).
    aud_env *priv = nullptr;
    QCOMPARE(aud_env_new(&priv, nullptr, nullptr), AUD_SUCCESS);
    QVERIFY(priv->logger && priv->event_loop);
    QCOMPARE(priv->flags, uint32_t(AUD_ENV_FLAG_PRIVATE | AUD_ENV_FLAG_OWN_LOGGER | AUD_ENV_FLAG_OWN_EVENT_LOOP));
    aud_env_close(priv);
#endif
}

void TestAudEnv::nullArguments()
{
    QCOMPARE(aud_env_open(nullptr), AUD_ERR_INVALIDPARAMETER);
    QCOMPARE(aud_env_open_with_event_loop(nullptr), AUD_ERR_INVALIDPARAMETER);
    QCOMPARE(aud_env_new(nullptr, nullptr, nullptr), AUD_ERR_INVALIDPARAMETER);
    QCOMPARE(aud_env_new_loop_only(nullptr, nullptr), AUD_ERR_INVALIDPARAMETER);
    // The refusals must come before any work is done: a null output may not leave a shared
    // environment open that nobody can close.
    QVERIFY(!aud_env_get_shared());
}

void TestAudEnv::concurrentOpenClose()
{
    // Threads that open and close the shared environment on their own, with
    // no lock of theirs: every first open must pair with one last close, and
    // no thread may see an environment without its logger.
    const unsigned starts = aud_platform_startup_count();
    const unsigned stops = aud_platform_shutdown_count();
    // The workers only count, and the main thread judges after the joins. A QCOMPARE inside a
    // worker would merely return from the lambda.
    std::atomic<int> missingLogger{0};
    std::vector<std::thread> threads;
    // Eight threads with 2000 rounds make 16000 open and close pairs, so the count can fall to
    // zero and rise again many times while others are opening.
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&missingLogger] {
            for (int i = 0; i < 2000; ++i) {
                aud_env *env = nullptr;
                if (aud_env_open(&env) != AUD_SUCCESS || !env->logger)
                    ++missingLogger;
                // Called after a failed open as well; env then still being null is fine, since
                // closing null is accepted.
                aud_env_close(env);
            }
        });
    }
    for (auto &t : threads)
        t.join();
    QCOMPARE(missingLogger.load(), 0);
    QVERIFY(!aud_env_get_shared());
    // How often the count reaches zero depends on scheduling, so no fixed number can be expected;
    // only that starts and stops rose by the same amount.
    QCOMPARE(aud_platform_startup_count() - starts, aud_platform_shutdown_count() - stops);
    QVERIFY(aud_platform_startup_count() > starts);
}

void TestAudEnv::inetAtonMatchesC_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("dotted") << QByteArray("192.168.1.2");
    QTest::newRow("broadcast") << QByteArray("255.255.255.255");
    QTest::newRow("zero") << QByteArray("0.0.0.0");
    QTest::newRow("octet too big") << QByteArray("300.1.1.1");
    // A single number fills all 32 bits: 16909060 is 0x01020304, which is 1.2.3.4.
    QTest::newRow("one number") << QByteArray("16909060");
    // The last part fills the bytes that remain: 65535 spread over three bytes gives 10.0.255.255.
    QTest::newRow("two parts") << QByteArray("10.65535");
    // Each part may have its own base: 0x7f is 127 and octal 010 is 8, giving 127.0.0.8.
    QTest::newRow("hex and octal") << QByteArray("0x7f.0.0.010");
    QTest::newRow("trailing dot") << QByteArray("1.2.3.4.");
    QTest::newRow("five parts") << QByteArray("1.2.3.4.5");
    QTest::newRow("trailing blank") << QByteArray("1.2.3.4 x");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("letters") << QByteArray("host.local");
    QTest::newRow("negative") << QByteArray("-1.2.3.4");
    // 4294967296 is 2^32, one more than an address can hold.
    QTest::newRow("overflow") << QByteArray("4294967296");
}

void TestAudEnv::inetAtonMatchesC()
{
    QFETCH(QByteArray, text);
    struct in_addr c;
    const int cOk = inet_aton(text.constData(), &c);
    // Starts at a value that none of the rows produces, so a success that forgot to write the
    // address would be noticed.
    uint32_t ours = 0x12345678;
    const aud_error err = aud_inet_aton(text.constData(), &ours);
    // Acceptance must agree first. The address is compared only when the C library accepted the
    // text, as c is not filled in otherwise; s_addr is in network byte order, so ours must be too.
    QCOMPARE(err == AUD_SUCCESS, cOk != 0);
    if (cOk)
        QCOMPARE(ours, c.s_addr);
    else
        QCOMPARE(err, AUD_ERR_INVALIDPARAMETER);
}

void TestAudEnv::hostName()
{
    // Zeroed and passed one byte short, because gethostname may leave a cut name unterminated.
    char sys[256] = {};
    QCOMPARE(gethostname(sys, sizeof sys - 1), 0);
    char buf[256];
    QCOMPARE(aud_gethostname(buf, sizeof buf), AUD_SUCCESS);
    QCOMPARE(QByteArray(buf), QByteArray(sys));
    QCOMPARE(aud_get_hostname(buf, sizeof buf), AUD_SUCCESS);
    QCOMPARE(aud_gethostname(nullptr, 10), AUD_ERR_INVALIDPARAMETER);
    QCOMPARE(aud_gethostname(buf, 0), AUD_ERR_INVALIDPARAMETER);

    // A short room gets a terminated prefix and the length needed.
    char small[4];
    // With len at 3 only three of the four bytes may be written. A host called "studio" gives "st"
    // and a terminator, len becomes 7, and the last byte must still be 'x'.
    memset(small, 'x', sizeof small);
    size_t len = 3;
    QCOMPARE(aud_get_hostname_len(small, &len), AUD_SUCCESS);
    QCOMPARE(len, strlen(sys) + 1);
    QCOMPARE(QByteArray(small), QByteArray(sys).left(2));
    QCOMPARE(small[3], 'x');
    // No buffer and no room make this a pure length query.
    len = 0;
    QCOMPARE(aud_get_hostname_len(nullptr, &len), AUD_SUCCESS);
    QCOMPARE(len, strlen(sys) + 1);
}

void TestAudEnv::osVersion()
{
    struct utsname u;
    QCOMPARE(uname(&u), 0);
    unsigned major = 0, minor = 0;
    // Only the two leading numbers matter: a release of "6.8.0-generic" gives 6 and 8, and the
    // expected text "6.8".
    QVERIFY(sscanf(u.release, "%u.%u", &major, &minor) == 2);
    char buf[32];
    QCOMPARE(aud_get_os_version(buf, sizeof buf), AUD_SUCCESS);
    QCOMPARE(QByteArray(buf), QByteArray::number(major) + "." + QByteArray::number(minor));
    uint8_t ma = 0, mi = 0;
    QCOMPARE(aud_get_os_version_numbers(&ma, &mi), AUD_SUCCESS);
    // The numbers come back in single bytes, so larger ones wrap: a minor of 300 would read as 44.
    QCOMPARE(unsigned(ma), major & 0xff);
    QCOMPARE(unsigned(mi), minor & 0xff);
    // Even the shortest version, such as "6.8", needs four bytes with its terminator; a short
    // buffer is refused rather than given a cut text.
    QCOMPARE(aud_get_os_version(buf, 2), AUD_ERR_INVALIDPARAMETER);
    QCOMPARE(aud_get_os_name(buf, sizeof buf), AUD_SUCCESS);
    QCOMPARE(QByteArray(buf), QByteArray(u.sysname));
    QCOMPARE(aud_get_os_name(buf, 3), AUD_ERR_INVALIDPARAMETER);
    uint32_t pid = 0;
    QCOMPARE(aud_get_process_id(&pid), AUD_SUCCESS);
    QCOMPARE(pid, uint32_t(getpid()));
}

void TestAudEnv::appDataPath()
{
    char buf[64];
    // Needs to run before anything sets the directory, which is kept for the whole process; the
    // null set at the end puts it back to unset.
    QCOMPARE(aud_get_app_data_path(buf, sizeof buf, nullptr), AUD_ERR_NOTINITIALISED);
    QCOMPARE(aud_set_app_data_dir("/home/u/.local/share/TZN/TZNmonitor"), AUD_SUCCESS);
    QCOMPARE(aud_get_app_data_path(buf, sizeof buf, nullptr), AUD_SUCCESS);
    QCOMPARE(QByteArray(buf), QByteArray("/home/u/.local/share/TZN/TZNmonitor/Audinate"));
    QCOMPARE(aud_get_app_data_path(buf, sizeof buf, "conmon"), AUD_SUCCESS);
    QCOMPARE(QByteArray(buf), QByteArray("/home/u/.local/share/TZN/TZNmonitor/Audinate/conmon"));
    // A path that does not fit is no path at all, not a shorter one that
    // names another file.
    char small[40];
    // The full path is 51 characters and needs 52 bytes. The 35-character base directory alone
    // would fit in 40, so a careless build-up could leave a valid-looking shorter path behind.
    QCOMPARE(aud_get_app_data_path(small, sizeof small, "conmon"), AUD_ERR_TRUNCATED);
    QCOMPARE(small[0], '\0');
    QCOMPARE(aud_set_app_data_dir(nullptr), AUD_SUCCESS);
    QCOMPARE(aud_get_app_data_path(buf, sizeof buf, nullptr), AUD_ERR_NOTINITIALISED);
}

void TestAudEnv::fileReplace()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray src = QFile::encodeName(dir.filePath("new"));
    const QByteArray dst = QFile::encodeName(dir.filePath("old"));
    // The file is closed when the lambda returns, so its data is written out before the replace
    // moves it.
    auto write = [](const QByteArray &path, const QByteArray &data) {
        QFile f(QFile::decodeName(path));
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
    };
    // A missing target is no error.
    QVERIFY(write(src, "one"));
    QCOMPARE(aud_file_replace(src.constData(), dst.constData()), 0);
    QVERIFY(write(src, "two"));
    // The target now exists and holds "one", so this checks overwriting, where the first call
    // checked creating.
    QCOMPARE(aud_file_replace(src.constData(), dst.constData()), 0);
    QFile f(QFile::decodeName(dst));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("two"));
    QVERIFY(!QFile::exists(QFile::decodeName(src)));
    // The previous replace moved the source away, so this one has nothing to move and must report
    // failure.
    QCOMPARE(aud_file_replace(src.constData(), dst.constData()), -1);
}

void TestAudEnv::moduleDir()
{
    char buf[4096];
    QCOMPARE(aud_get_module_dir(buf, sizeof buf), AUD_SUCCESS);
    // applicationDirPath needs a QCoreApplication object, so this test cannot run under a main
    // that creates none.
    QCOMPARE(QString::fromLocal8Bit(buf), QCoreApplication::applicationDirPath());
    char small[4];
    // A short buffer is reported as truncated here, unlike aud_get_os_version, which calls it an
    // invalid parameter.
    QCOMPARE(aud_get_module_dir(small, sizeof small), AUD_ERR_TRUNCATED);
}

TZN_TEST_GUILESS_MAIN(TestAudEnv)
#include "tst_aud_env.moc"
