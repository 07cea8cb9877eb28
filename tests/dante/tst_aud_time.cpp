// Time values: normalising and arithmetic, the monotonic deadlines that
// replace wall-clock ones, the ctime text against the C library's, and the
// sleeps' rounding and argument checks.

#include "aud_time.h"

#include "test_main.h"

#include <QtTest>

#include <cstdlib>
#include <ctime>

// Checks time values of three kinds: second and microsecond pairs, monotonic deadlines and the
// sleeps. Expected results come from fixed tables, from the C library's ctime_r and mktime, and
// from an elapsed timer. The time zone is set in initTestCase, which Qt Test runs before the other
// slots and their data functions, so both sides of the ctime comparison work in the same zone.
class TestAudTime : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void normalise_data();
    void normalise();
    void arithmeticSaturates();
    void ctimeMatchesC_data();
    void ctimeMatchesC();
    void ctimeOfNow();
    void monotonicDeadlines();
    void monotonicPastInt32();
    void sleepRounding_data();
    void sleepRounding();
    void sleepRejects();
    void fromMs();
};

void TestAudTime::initTestCase()
{
    // A zone with a daylight-saving change, so that ctime's local time is
    // judged on more than UTC.
    qputenv("TZ", "Europe/Berlin");
    // Makes the C library take up the changed variable; ctime_r is not obliged to look at TZ by
    // itself.
    tzset();
}

void TestAudTime::normalise_data()
{
    QTest::addColumn<int>("sec");
    QTest::addColumn<int>("usec");
    QTest::addColumn<int>("nsec");
    QTest::addColumn<int>("nusec");
    QTest::newRow("plain") << 5 << 999999 << 5 << 999999;
    QTest::newRow("one million") << 5 << 1000000 << 6 << 0;
    QTest::newRow("several") << 0 << 3500000 << 3 << 500000;
    // A negative part borrows a second: 2 s less 1 us is 1 s and 999999 us.
    QTest::newRow("negative usec") << 2 << -1 << 1 << 999999;
    QTest::newRow("max usec") << 0 << INT32_MAX << 2147 << 483647;
    // The carry would take the seconds past INT32_MAX, so they stay there and the microseconds
    // keep what the carry left, 0.
    QTest::newRow("saturates") << INT32_MAX << 1000000 << INT32_MAX << 0;
}

void TestAudTime::normalise()
{
    QFETCH(int, sec);
    QFETCH(int, usec);
    QFETCH(int, nsec);
    QFETCH(int, nusec);
    aud_utime t = {sec, usec};
    aud_utime_normalise(&t);
    QCOMPARE(t.tv_sec, nsec);
    QCOMPARE(t.tv_usec, nusec);
}

void TestAudTime::arithmeticSaturates()
{
    // The seconds alone add up to exactly INT32_MAX. It is the carry from 600000 + 600000 us that
    // would overflow, so the sum has to be limited after the carry as well.
    aud_utime a = {INT32_MAX - 1, 600000}, b = {1, 600000}, r;
    aud_utime_add(&r, &a, &b);
    QCOMPARE(r.tv_sec, INT32_MAX);
    // 1.2 s less 2.7 s is -1.5 s, held as -2 s plus 500000 us: the sign lives in the seconds and
    // the microseconds stay positive.
    aud_utime c = {1, 200000}, d = {2, 700000};
    aud_utime_sub(&r, &c, &d);
    QCOMPARE(r.tv_sec, -2);
    QCOMPARE(r.tv_usec, 500000);
    QVERIFY(aud_utime_compare(&c, &d) < 0);
    QVERIFY(aud_utime_compare(&d, &c) > 0);
    QCOMPARE(aud_utime_compare(&c, &c), 0);
}

void TestAudTime::ctimeMatchesC_data()
{
    QTest::addColumn<qint64>("secs");
    // 1980-01-02 02:03:55 local: the day of the month has one digit.
    struct tm tm = {};
    // struct tm counts years from 1900 and months from 0, so 80 and 0 mean January 1980.
    tm.tm_year = 80;
    tm.tm_mon = 0;
    tm.tm_mday = 2;
    tm.tm_hour = 2;
    tm.tm_min = 3;
    tm.tm_sec = 55;
    // A negative value leaves it to mktime to find out whether daylight-saving time holds on that
    // date.
    tm.tm_isdst = -1;
    QTest::newRow("1980-01-02") << qint64(mktime(&tm));
    QTest::newRow("epoch") << qint64(0);
    QTest::newRow("before 1970") << qint64(-86400 * 400);
    // Noon UTC on 1 July 2024, which is 14:00 in the zone set above.
    QTest::newRow("summer time") << qint64(1719835200);
    QTest::newRow("last 32-bit second") << qint64(INT32_MAX);
    QTest::newRow("first 32-bit second") << qint64(INT32_MIN);
}

void TestAudTime::ctimeMatchesC()
{
    QFETCH(qint64, secs);
    aud_utime t = {int32_t(secs), 0};
    char ours[AUD_CTIME_SIZE];
    char theirs[64];
    time_t tt = time_t(secs);
    QVERIFY(ctime_r(&tt, theirs));
    QCOMPARE(QByteArray(aud_ctime(&t, ours)), QByteArray(theirs));
}

// A null time makes aud_ctime use the present moment. The first ten characters hold the weekday,
// month and day, so a second that passes between the two reads does no harm unless it crosses
// midnight.
void TestAudTime::ctimeOfNow()
{
    char ours[AUD_CTIME_SIZE];
    char theirs[64];
    time_t before = time(nullptr);
    aud_ctime(nullptr, ours);
    ctime_r(&before, theirs);
    // The same second but for a second boundary between the two reads.
    QCOMPARE(QByteArray(ours).left(10), QByteArray(theirs).left(10));
    // The text has a fixed width, as in "Wed Jan  2 02:03:55 1980" and its newline: 24 + 1
    // characters.
    QCOMPARE(strlen(ours), size_t(25));
}

void TestAudTime::monotonicDeadlines()
{
    aud_mtime now, due;
    QCOMPARE(aud_mtime_now(&now), AUD_SUCCESS);
    aud_utime d = {2, 750000};
    aud_mtime_add(&due, &now, &d);
    QVERIFY(aud_mtime_compare(&due, &now) > 0);
    aud_utime left = aud_mtime_until(&now, &due);
    QCOMPARE(left.tv_sec, 2);
    QCOMPARE(left.tv_usec, 750000);
    // Nothing is left once the deadline has passed.
    left = aud_mtime_until(&due, &now);
    QCOMPARE(left.tv_sec, 0);
    QCOMPARE(left.tv_usec, 0);

    // A caller's absolute wall-clock deadline kept monotonically lies as far
    // ahead as it did on the wall clock.
    aud_utime wall_now, wall_due;
    aud_time_now(&wall_now);
    aud_utime ahead = {10, 0};
    aud_utime_add(&wall_due, &wall_now, &ahead);
    aud_mtime mdue;
    QCOMPARE(aud_mtime_from_wall(&mdue, &wall_due), AUD_SUCCESS);
    aud_mtime_now(&now);
    left = aud_mtime_until(&now, &mdue);
    // The clocks are read one after the other, so a little of the 10 s may be gone, and 9 s with a
    // large fraction is as good as 10.
    QVERIFY2(left.tv_sec >= 9 && left.tv_sec <= 10, qPrintable(QString::number(left.tv_sec)));
    aud_utime back;
    QCOMPARE(aud_mtime_to_wall(&back, &mdue), AUD_SUCCESS);
    aud_utime diff;
    aud_utime_sub(&diff, &back, &wall_due);
    // The two conversions read the clocks at different moments, so the result may be slightly off.
    // Coming out 100 us early shows as -1 s and 999900 us, hence the second form; it allows less
    // than 100000 us.
    QVERIFY(diff.tv_sec == 0 || (diff.tv_sec == -1 && diff.tv_usec > 900000));
}

void TestAudTime::monotonicPastInt32()
{
    // Deadlines beyond 2038 in seconds: 64-bit arithmetic, no wrap.
    aud_mtime t = {qint64(INT32_MAX) - 1, 900000}, due;
    aud_utime d = {5, 200000};
    aud_mtime_add(&due, &t, &d);
    // 900000 + 200000 us carries one second, so INT32_MAX - 1 + 5 + 1 gives INT32_MAX + 5, with
    // 100000 us left.
    QCOMPARE(due.sec, qint64(INT32_MAX) + 5);
    QCOMPARE(due.usec, 100000);
    QVERIFY(aud_mtime_compare(&due, &t) > 0);
    // 2^40 s is more than the 32-bit seconds of an aud_utime can hold, so the remaining time is
    // cut to INT32_MAX.
    aud_mtime far = {qint64(1) << 40, 0}, zero = {0, 0};
    aud_utime left = aud_mtime_until(&zero, &far);
    QCOMPARE(left.tv_sec, INT32_MAX);
}

void TestAudTime::sleepRounding_data()
{
    QTest::addColumn<int>("sec");
    QTest::addColumn<int>("usec");
    QTest::addColumn<int>("minMs");
    QTest::newRow("1 us rounds up to 1 ms") << 0 << 1 << 1;
    QTest::newRow("1000 us is 1 ms") << 0 << 1000 << 1;
    QTest::newRow("20 ms") << 0 << 20000 << 20;
    QTest::newRow("zero") << 0 << 0 << 0;
}

// Just the lower bound is checked, since a busy system may wake a sleeper late but a sleep must
// not end early.
void TestAudTime::sleepRounding()
{
    QFETCH(int, sec);
    QFETCH(int, usec);
    QFETCH(int, minMs);
    aud_utime d = {sec, usec};
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(aud_sleep(&d), AUD_SUCCESS);
    QVERIFY(timer.nsecsElapsed() >= qint64(minMs) * 1000000);
    // The nanosecond form rounds a single nanosecond up to a millisecond too.
    aud_utime ns = {0, 1};
    timer.restart();
    QCOMPARE(aud_sleep_ns(&ns), AUD_SUCCESS);
    QVERIFY(timer.nsecsElapsed() >= 1000000);
}

void TestAudTime::sleepRejects()
{
    // One value is negative in the seconds and the other in the microseconds, so each field's
    // check is exercised separately.
    aud_utime neg = {-1, 0}, negus = {0, -5};
    QCOMPARE(aud_sleep(&neg), AUD_ERR_INVALIDPARAMETER);
    QCOMPARE(aud_sleep(&negus), AUD_ERR_INVALIDPARAMETER);
    QCOMPARE(aud_sleep(nullptr), AUD_ERR_INVALIDPARAMETER);
    QCOMPARE(aud_sleep_ns(&neg), AUD_ERR_INVALIDPARAMETER);
    QCOMPARE(aud_sleep_seconds(-1), AUD_ERR_INVALIDPARAMETER);
    QCOMPARE(aud_time_now(nullptr), AUD_ERR_INVALIDPARAMETER);
    QCOMPARE(aud_sleep_ms(0), AUD_SUCCESS);
}

void TestAudTime::fromMs()
{
    aud_utime t = aud_time_from_ms(12345);
    QCOMPARE(t.tv_sec, 12);
    // The second field holds nanoseconds here, despite its name: 12345 ms gives 12 s and 345 ms,
    // which is 345000000 ns. Such a value suits aud_sleep_ns, not aud_sleep or
    // aud_utime_normalise.
    QCOMPARE(t.tv_usec, 345000000);
    t = aud_time_from_ms(UINT32_MAX);
    // 4294967295 ms is 4294967 s and 295 ms, so the largest input still fits the signed seconds.
    QCOMPARE(t.tv_sec, int32_t(UINT32_MAX / 1000));
    QCOMPARE(t.tv_usec, 295000000);
}

TZN_TEST_GUILESS_MAIN(TestAudTime)
#include "tst_aud_time.moc"
