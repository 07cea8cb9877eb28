// Names of system states and priorities: every parse finds the value its
// name was printed from, in any case, and unknown values and names are
// answered as such.

#include "aud_sysnames.h"

#include "test_main.h"

#include <QtTest>

// Holds the name functions for priorities, service states, wait results and existence values to
// fixed pairs of value and name. A data table drives the round trip: a value is printed, the name
// is put in lower case and parsed back. Its flag picks the thread functions or the class
// functions, because BELOW NORMAL and IDLE occur in both sets with different values. The other two
// tests cover the edges, where a value or a name is not known.
class TestAudSysNames : public QObject
{
    Q_OBJECT

private slots:
    void priorityRoundTrip_data();
    void priorityRoundTrip();
    void unknowns();
    void stateNames();
};

void TestAudSysNames::priorityRoundTrip_data()
{
    QTest::addColumn<bool>("thread");
    // Wide enough for the signed thread priorities and the unsigned classes alike; the test
    // narrows it to the type each function takes.
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("class realtime") << false << qint64(0x100) << QByteArray("REALTIME");
    QTest::newRow("class above normal") << false << qint64(0x8000) << QByteArray("ABOVE NORMAL");
    QTest::newRow("class below normal") << false << qint64(0x4000) << QByteArray("BELOW NORMAL");
    QTest::newRow("class idle") << false << qint64(0x40) << QByteArray("IDLE");
    QTest::newRow("thread highest") << true << qint64(2) << QByteArray("HIGHEST");
    QTest::newRow("thread below normal") << true << qint64(-1) << QByteArray("BELOW NORMAL");
    QTest::newRow("thread idle") << true << qint64(-15) << QByteArray("IDLE");
    QTest::newRow("thread error return") << true << qint64(0x7FFFFFFF) << QByteArray("ERROR RETURN");
    QTest::newRow("thread time critical") << true << qint64(15) << QByteArray("TIME CRITICAL");
}

void TestAudSysNames::priorityRoundTrip()
{
    QFETCH(bool, thread);
    QFETCH(qint64, value);
    QFETCH(QByteArray, name);
    if (thread) {
        QCOMPARE(QByteArray(aud_thread_priority_name(int32_t(value))), name);
        // 99 is not a value in the table, so a parse that reported success without storing
        // anything would fail the last comparison.
        int32_t v = 99;
        QCOMPARE(aud_thread_priority_parse(name.toLower().constData(), &v), AUD_SUCCESS);
        QCOMPARE(qint64(v), value);
    } else {
        QCOMPARE(QByteArray(aud_priority_class_name(uint32_t(value))), name);
        uint32_t v = 99;
        QCOMPARE(aud_priority_class_parse(name.toLower().constData(), &v), AUD_SUCCESS);
        QCOMPARE(qint64(v), value);
    }
}

void TestAudSysNames::unknowns()
{
    QCOMPARE(QByteArray(aud_priority_class_name(0x21)), QByteArray("UNKNOWN"));
    QCOMPARE(QByteArray(aud_thread_priority_name(3)), QByteArray("UNKNOWN"));
    // Both start at 7 so that the two closing checks show that a failed parse leaves the caller's
    // variable as it was.
    uint32_t c = 7;
    int32_t t = 7;
    QCOMPARE(aud_priority_class_parse("HIGHER", &c), AUD_ERR_INVALIDPARAMETER);
    QCOMPARE(aud_priority_class_parse(nullptr, &c), AUD_ERR_INVALIDPARAMETER);
    // Two spaces between the words: apart from case the name must match exactly.
    QCOMPARE(aud_thread_priority_parse("ABOVE  NORMAL", &t), AUD_ERR_INVALIDPARAMETER);
    QCOMPARE(aud_thread_priority_parse("NORMAL", nullptr), AUD_ERR_INVALIDPARAMETER);
    QCOMPARE(c, 7u);
    QCOMPARE(t, 7);
}

void TestAudSysNames::stateNames()
{
    QCOMPARE(QByteArray(aud_service_state_name(1)), QByteArray("SERVICE_STOPPED"));
    QCOMPARE(QByteArray(aud_service_state_name(7)), QByteArray("SERVICE_PAUSED"));
    // 0 and 8 lie just outside the known states 1 to 7.
    QCOMPARE(QByteArray(aud_service_state_name(0)), QByteArray("UNKNOWN service state"));
    QCOMPARE(QByteArray(aud_service_state_name(8)), QByteArray("UNKNOWN service state"));
    // The number is part of the name up to 5, and 6 is already unknown.
    QCOMPARE(QByteArray(aud_wait_result_name(5)), QByteArray("WAIT_OBJECT_5"));
    QCOMPARE(QByteArray(aud_wait_result_name(6)), QByteArray("UNKNOWN wait result"));
    QCOMPARE(QByteArray(aud_wait_result_name(0x102)), QByteArray("STATUS_TIMEOUT"));
    QCOMPARE(QByteArray(aud_wait_result_name(0xFFFFFFFFu)), QByteArray("WAIT_FAILED"));
    QCOMPARE(QByteArray(aud_existence_name(2)), QByteArray("MUST_NOT_EXIST"));
    QCOMPARE(QByteArray(aud_existence_name(3)), QByteArray("???"));
    // A negative value must get the placeholder too, not an entry from in front of a table.
    QCOMPARE(QByteArray(aud_existence_name(-1)), QByteArray("???"));
}

TZN_TEST_GUILESS_MAIN(TestAudSysNames)
#include "tst_aud_sysnames.moc"
