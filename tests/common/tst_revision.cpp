/*
 * Checks how revision texts such as Rev.2.03.14 are ordered, turned into bytes and weighed when a
 * firmware update is to be allowed or refused. The text and byte cases are tables whose rows feed
 * one short test body each. The gate cases need more: the check is given only a revision and a
 * MAC, so the test puts a device record into a store and registers the services object that points
 * to it before the call. The last case registers a store without the device, then no services at
 * all.
 */
#include "test_services.h"
#include "tzn_standard_c_lib.h"

#include "test_main.h"

#include <QtTest>

namespace {
// The length is given because the first byte is 0: read as a C string, the literal would come out
// empty.
const QByteArray kMac("\x00\x11\x22\x33\x44\x55", 6);
}

// Qt Test runs the private slots and pairs a test with its table by name, so a slot and its _data
// partner must be renamed together.
class TestRevision : public QObject
{
    Q_OBJECT
private slots:
    void compare_data();
    void compare();
    void toBytes_data();
    void toBytes();
    void hexBytes4_data();
    void hexBytes4();
    void byteOrder_data();
    void byteOrder();
    void fwUpdateGate_data();
    void fwUpdateGate();
    void fwUpdateGateWithoutStore();
};

// Result 3 means a is newer, 2 means a is older, and 0 stands both for equal and for texts that
// cannot be compared, so 0 alone does not prove equality.
void TestRevision::compare_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected");
    QTest::newRow("fields compare as numbers") << "Rev.1.10.3" << "Rev.1.9.3" << 3;
    QTest::newRow("older") << "Rev.1.9.3" << "Rev.1.10.3" << 2;
    QTest::newRow("equal") << "Rev.2.00.16" << "Rev.2.00.16" << 0;
    QTest::newRow("empty side") << "" << "Rev.1.0.0" << 0;
    QTest::newRow("not a revision") << "Rev.1.0" << "Rev.1.0.0" << 0;
    QTest::newRow("build suffix is no exact match") << "Rev.1.0.1 (build 3)" << "Rev.1.0.0" << 0;
    // Twenty nines exceed what an unsigned 64-bit integer holds (about 1.8e19), yet the field must
    // still rank above 1.
    QTest::newRow("field beyond 64 bits") << "Rev.99999999999999999999.0.0" << "Rev.1.0.0" << 3;
    QTest::newRow("leading zeros") << "Rev.1.007.0" << "Rev.1.10.0" << 2;
}

void TestRevision::compare()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);
    QCOMPARE(CompareRevisionString(a, b), expected);
}

// Fields are read as hexadecimal: 16 becomes the byte 0x16, not 0x10. The build form adds a fourth
// byte, 0 when the text names no build. Expected values carry their length because they contain
// zero bytes.
void TestRevision::toBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("buildBytes");
    QTest::newRow("hexadecimal fields") << "Rev.2.00.16" << QByteArray("\x02\x00\x16", 3)
                                        << QByteArray("\x02\x00\x16\x00", 4);
    QTest::newRow("short middle field reads as 0") << "Rev.2.0.6" << QByteArray("\x02\x00\x06", 3)
                                                   << QByteArray("\x02\x00\x06\x00", 4);
    QTest::newRow("build number") << "Rev.1.02.03 (build 12)" << QByteArray("\x01\x02\x03", 3)
                                  << QByteArray("\x01\x02\x03\x12", 4);
    QTest::newRow("garbage") << "xyz" << QByteArray("\x00\x00\x00", 3) << QByteArray("\x00\x00\x00\x00", 4);
    QTest::newRow("empty") << "" << QByteArray("\x00\x00\x00", 3) << QByteArray("\x00\x00\x00\x00", 4);
    // 0x1FF is cut to 0xff and 0x1AB to 0xab; the cut bits do not carry into a neighbouring byte.
    QTest::newRow("field kept to its low byte") << "Rev.1FF.02.03 (build 1AB)" << QByteArray("\xff\x02\x03", 3)
                                                << QByteArray("\xff\x02\x03\xab", 4);
    QTest::newRow("build without closing parenthesis") << "Rev.1.02.03 (build 7" << QByteArray("\x01\x02\x03", 3)
                                                       << QByteArray("\x01\x02\x03\x07", 4);
}

void TestRevision::toBytes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, buildBytes);
    QCOMPARE(ConvertRevisionStringToBytes(text), bytes);
    QCOMPARE(ConvertRevisionBuildStringToBytes(text), buildBytes);
}

void TestRevision::hexBytes4_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("crc digits") << "cbf43926" << QByteArray("\xcb\xf4\x39\x26", 4);
    // One bad digit spoils its whole pair: x1 gives 0, not 1, while 01 and FF keep their places
    // after the bad zz.
    QTest::newRow("bad pair reads 0") << "zz01FFx1" << QByteArray("\x00\x01\xff\x00", 4);
    QTest::newRow("short text") << "12" << QByteArray("\x12\x00\x00\x00", 4);
}

void TestRevision::hexBytes4()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(ConvertHexStringToBytes4(text), bytes);
}

void TestRevision::byteOrder_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<bool>("notNewer");
    QTest::addColumn<bool>("same");
    QTest::newRow("equal") << QByteArray("\x02\x00\x16\x01", 4) << QByteArray("\x02\x00\x16\x01", 4) << true << true;
    QTest::newRow("build differs only") << QByteArray("\x02\x00\x16\x01", 4) << QByteArray("\x02\x00\x16\x02", 4) << true << false;
    QTest::newRow("first byte decides") << QByteArray("\x03\x00\x00\x00", 4) << QByteArray("\x02\xff\xff\x00", 4) << false << false;
    // With signed bytes 0x80 would be -128, and a would count as newer.
    QTest::newRow("bytes are unsigned") << QByteArray("\x7f\x00\x00\x00", 4) << QByteArray("\x80\x00\x00\x00", 4) << true << false;
    QTest::newRow("newer patch") << QByteArray("\x02\x00\x17\x00", 4) << QByteArray("\x02\x00\x16\x00", 4) << false << false;
}

void TestRevision::byteOrder()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(bool, notNewer);
    QFETCH(bool, same);
    const auto *pa = reinterpret_cast<const unsigned char *>(a.constData());
    const auto *pb = reinterpret_cast<const unsigned char *>(b.constData());
    QCOMPARE(IsRevisionNotNewer(pa, pb), notNewer);
    QCOMPARE(IsSameRevisionBytes(pa, pb), same);
}

void TestRevision::fwUpdateGate_data()
{
    QTest::addColumn<QString>("modelName");
    QTest::addColumn<bool>("dante");
    QTest::addColumn<QString>("revision");
    QTest::addColumn<int>("expected");
    // TZN9's gate is the minimum revision Rev.2.03.14; fields compare as hex.
    QTest::newRow("minimum reached") << "TZN9" << false << "Rev.2.03.14" << 0;
    QTest::newRow("newer") << "TZN9" << false << "Rev.3.00.00" << 0;
    QTest::newRow("hex field above minimum") << "TZN9" << false << "Rev.2.03.1A" << 0;
    QTest::newRow("older") << "TZN9" << false << "Rev.2.03.13" << 1;
    // Field 9 is 9 and field 14 is 0x14, or 20, so this falls short; 1A above is 26 and passes.
    QTest::newRow("decimal 9 is below hex 14") << "TZN9" << false << "Rev.2.03.9" << 1;
    QTest::newRow("revision unknown") << "TZN9" << false << "" << 2;
    // The revision is empty here too, but the result is 0 rather than 2: this model passes without
    // a known revision.
    QTest::newRow("gate enable") << "GRV9768-10KZ" << false << "" << 0;
    QTest::newRow("gate switched off") << "GRV7586-8G" << false << "Rev.9.99.99" << 1;
    QTest::newRow("unknown model") << "NoSuchModel" << false << "Rev.9.99.99" << 1;
    QTest::newRow("Dante device") << "TZN9" << true << "Rev.9.99.99" << 1;
}

void TestRevision::fwUpdateGate()
{
    QFETCH(QString, modelName);
    QFETCH(bool, dante);
    QFETCH(QString, revision);
    QFETCH(int, expected);

    CTestStore store;
    StModelDataInfo record = MakeRecord(kMac, modelName);
    record.SetDanteFlag(dante);
    store.AddRecord(record);
    CTestServices services;
    services.m_store = &store;
    services.m_danteEnable = true;
    CMainWindowServices::SetServices(&services);

    QCOMPARE(CheckFwUpdateGate(revision, kMac), expected);
    CMainWindowServices::SetServices(nullptr);
}

void TestRevision::fwUpdateGateWithoutStore()
{
    // A MAC the store does not know, and no main window at all: closed.
    CTestStore store;
    CTestServices services;
    services.m_store = &store;
    CMainWindowServices::SetServices(&services);
    QCOMPARE(CheckFwUpdateGate(QStringLiteral("Rev.9.99.99"), kMac), 1);
    // Without services there is no store to ask, and the answer stays 1 even for a high revision.
    CMainWindowServices::SetServices(nullptr);
    QCOMPARE(CheckFwUpdateGate(QStringLiteral("Rev.9.99.99"), kMac), 1);
}

TZN_TEST_GUILESS_MAIN(TestRevision)
#include "tst_revision.moc"
