// CDanteManager in a build without Dante support: no device, no thread, every
// query -1; and the clock-state names.

#include "dante_manager.h"
#include "tzn_result.h"

#include <QtTest>

class TestDanteManager : public QObject
{
    Q_OBJECT

private slots:
    void clockStateName_data();
    void clockStateName();
    void supportOff();
};

void TestDanteManager::clockStateName_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("1") << 1 << "Leader";
    QTest::newRow("2") << 2 << "Follower";
    QTest::newRow("3") << 3 << "Listening";
    QTest::newRow("4") << 4 << "Pre-Leader";
    QTest::newRow("5") << 5 << "Passive";
    QTest::newRow("0") << 0 << "-";
    QTest::newRow("6") << 6 << "-";
    QTest::newRow("-1") << -1 << "-";
}

void TestDanteManager::clockStateName()
{
    QFETCH(int, code);
    QFETCH(QString, name);
    QCOMPARE(GetDanteClockStateName(code), name);
}

void TestDanteManager::supportOff()
{
    CDanteManager dante;
    const QByteArray mac = QByteArray::fromHex("001dc1000001");
    QCOMPARE(dante.Start(), 0);
    QVERIFY(!dante.IsRunning());
    QCOMPARE(dante.SetInterfaceIndex(3), 0);
    QCOMPARE(dante.Dummy(), 0);
    QVERIFY(!dante.IsDanteDevice(mac));

    QString name = QStringLiteral("untouched");
    QCOMPARE(dante.GetDeviceName(mac, nullptr), int(TZN_RET_INVALID_ARGUMENT));
    QCOMPARE(dante.GetDeviceName(mac, &name), -1);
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
}

QTEST_GUILESS_MAIN(TestDanteManager)
#include "tst_dante_manager.moc"
