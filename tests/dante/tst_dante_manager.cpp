// CDanteManager with Dante support off (no main window registered, so no
// DNS-SD library): no thread, no part, every query -1; and the clock-state
// tables.

#include "dante_manager.h"
#include "tzn_result.h"

#include "test_main.h"

#include <QtTest>

// Two independent checks that share no state. One feeds a table of codes through the name lookup
// and, where a state text exists, back through the code lookup. The other takes a single local
// manager through start, queries, stop and reset, with some outputs preset to recognisable values
// so that a stray write shows.
class TestDanteManager : public QObject
{
    Q_OBJECT

private slots:
    void clockStateTables_data();
    void clockStateTables();
    void supportOff();
};

// Qt Test runs this first and then calls clockStateTables() once per row; the column names and
// types must match the QFETCH lines there.
void TestDanteManager::clockStateTables_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("state");
    // Code 0 has a state text but no name of its own, so a lookup that falls back to 0 also ends
    // up shown as "-".
    QTest::newRow("0") << 0 << "-" << "DISABLED";
    QTest::newRow("1") << 1 << "Leader" << "MASTER";
    QTest::newRow("2") << 2 << "Follower" << "SLAVE";
    QTest::newRow("3") << 3 << "Listening" << "LISTENING";
    QTest::newRow("4") << 4 << "Pre-Leader" << "PRE_MASTER";
    QTest::newRow("5") << 5 << "Passive" << "PASSIVE";
    // Outside the tables: shown as "-".
    QTest::newRow("6") << 6 << "-" << "";
    QTest::newRow("9") << 9 << "-" << "";
    QTest::newRow("-1") << -1 << "-" << "";
}

void TestDanteManager::clockStateTables()
{
    QFETCH(int, code);
    QFETCH(QString, name);
    QFETCH(QString, state);
    QCOMPARE(GetDanteClockStateName(code), name);
    // An empty state marks a code outside the tables, such as 6: there is no text to look up, so
    // only its name is checked.
    if (!state.isEmpty()) {
        QCOMPARE(GetDanteClockStateCode(state), code);
        // Exact, case-sensitive match.
        QCOMPARE(GetDanteClockStateCode(state.toLower()), 0);
    }
    // The library's other clock-port states show as "-".
    for (const char *other : {"INITIALIZING", "FAULTY", "UNCALIBRATED", "unknown"})
        QCOMPARE(GetDanteClockStateName(GetDanteClockStateCode(QString::fromLatin1(other))), QStringLiteral("-"));
}

void TestDanteManager::supportOff()
{
    CDanteManager dante;
    const QByteArray mac = QByteArray::fromHex("001dc1000001");
    QCOMPARE(dante.Start(), 0);
    // A second Start with no Stop between must succeed as well.
    QCOMPARE(dante.Start(), 0);
    QVERIFY(!dante.IsRunning());
    // With support off these getters return null, so callers must check before using a part.
    QVERIFY(!dante.GetBrowse() && !dante.GetRouting() && !dante.GetClient());
    QCOMPARE(dante.SetInterfaceIndex(3), 0);
    QCOMPARE(dante.Dummy(), 0);
    QVERIFY(!dante.IsDanteDevice(mac));

    // Off: -1 even for a missing output.
    QString name = QStringLiteral("untouched");
    QCOMPARE(dante.GetDeviceName(mac, nullptr), -1);
    QCOMPARE(dante.GetDeviceName(mac, &name), -1);
    QCOMPARE(name, QStringLiteral("untouched"));
    // Shared by the four queries below: a write by one of them would replace the 7.
    int value = 7;
    QCOMPARE(dante.GetBitDepth(QStringLiteral("dev"), &value), -1);
    QCOMPARE(dante.GetSampleRate(QStringLiteral("dev"), &value), -1);
    QCOMPARE(dante.GetPullUpDown(QStringLiteral("dev"), &value), -1);
    QCOMPARE(dante.GetLatency(QStringLiteral("dev"), &value), -1);
    QCOMPARE(value, 7);
    QString manufacturer;
    QString model;
    QCOMPARE(dante.GetManufacturerName(QStringLiteral("dev"), &manufacturer, &model), -1);
    int six[6] = {};
    QCOMPARE(dante.GetMode(QStringLiteral("dev"), six, mac), -1);
    unsigned char mute = 0;
    unsigned char lock = 0;
    QStringList clocks;
    QCOMPARE(dante.GetMuteStatus(QStringLiteral("dev"), &mute, &lock, &clocks), -1);
    int eight[8] = {};
    QCOMPARE(dante.GetPortStatus(QStringLiteral("dev"), eight, 0), -1);
    int four[4] = {};
    QCOMPARE(dante.GetInputFlow(QStringLiteral("dev"), four), -1);
    QCOMPARE(dante.GetOutputFlow(QStringLiteral("dev"), four), -1);

    QCOMPARE(dante.Stop(), 0);
    QCOMPARE(dante.Reset(), 0);
    QVERIFY(!dante.IsRunning());

    // The parts themselves start nothing and queue nothing either.
    CDanteClient client;
    // Queued before Start on purpose: the request must be dropped, not kept for a later start.
    client.AddSubscribe("amp-1", 0);
    QCOMPARE(client.QueueSize(), size_t(0));
    client.Start();
    CDanteBrowse browse;
    browse.Start();
    QVERIFY(!client.IsRunning() && !browse.IsRunning());
}

TZN_TEST_GUILESS_MAIN(TestDanteManager)
#include "tst_dante_manager.moc"
