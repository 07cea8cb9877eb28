/*
 * Checks the byte-order, netmask, IPv4 address and integer-to-text conversions with plain values,
 * needing neither a device nor a network. Each table-driven test is a pair: a slot ending in _data
 * fills the rows, and the slot without that ending runs once per row and reads it through QFETCH.
 * The text conversions return a bool and write through an out argument. The tests preset that
 * argument to "keep", so a refused input that still overwrites it shows up as a mismatch. A round
 * trip over every prefix length from 0 to 32 ties the two netmask directions together.
 */
#include "protocol_conversions.h"

#include "test_main.h"

#include <QtTest>

#include <climits>
#include <cstring>

class TestProtocolConversions : public QObject
{
    Q_OBJECT
private slots:
    void swapBytes();
    void prefixToNetmask_data();
    void prefixToNetmask();
    void netmaskToPrefix_data();
    void netmaskToPrefix();
    void prefixRoundTrip();
    void checkIpAddress_data();
    void checkIpAddress();
    void intToString();
};

void TestProtocolConversions::swapBytes()
{
    // The result laid out in memory is the big-endian form of the value.
    const uint32_t id = SwapBytes32(0x00FF031Bu);
    // Comparing bytes rather than numbers checks the memory order itself: on a little-endian host
    // the unswapped value would lie there as 1B 03 FF 00.
    const unsigned char expected32[4] = {0x00, 0xFF, 0x03, 0x1B};
    QCOMPARE(std::memcmp(&id, expected32, 4), 0);
    const uint16_t port = SwapBytes16(0x0102u);
    const unsigned char expected16[2] = {0x01, 0x02};
    QCOMPARE(std::memcmp(&port, expected16, 2), 0);
    const uint64_t value = SwapBytes64(0x0102030405060708ull);
    const unsigned char expected64[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    QCOMPARE(std::memcmp(&value, expected64, 8), 0);
    // And back.
    QCOMPARE(SwapBytes16(SwapBytes16(0xBEEFu)), uint16_t(0xBEEF));
    QCOMPARE(SwapBytes32(SwapBytes32(0xDEADBEEFu)), 0xDEADBEEFu);
    QCOMPARE(SwapBytes64(SwapBytes64(0x8877665544332211ull)), uint64_t(0x8877665544332211ull));
}

void TestProtocolConversions::prefixToNetmask_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("netmask"); // unchanged "keep" on failure
    QTest::newRow("24") << "24" << true << "255.255.255.0";
    // 20 bits are 8 + 8 + 4, and four ones at the top of an octet give 128 + 64 + 32 + 16 = 240.
    QTest::newRow("20") << "20" << true << "255.255.240.0";
    QTest::newRow("0") << "0" << true << "0.0.0.0";
    QTest::newRow("32") << "32" << true << "255.255.255.255";
    QTest::newRow("1") << "1" << true << "128.0.0.0";
    QTest::newRow("31") << "31" << true << "255.255.255.254";
    // Read as decimal: in octal, 08 would not be a number.
    QTest::newRow("leading zero") << "08" << true << "255.0.0.0";
    // Out-of-range numbers count as success and are clamped, above 32 to all ones and below 0 to
    // all zeros.
    QTest::newRow("above 32 fills") << "40" << true << "255.255.255.255";
    QTest::newRow("negative empties") << "-3" << true << "0.0.0.0";
    QTest::newRow("int minimum") << QString::number(INT_MIN) << true << "0.0.0.0";
    // Too long for an int but still only digits, so it must act like any number above 32 and not
    // like a text that cannot be read.
    QTest::newRow("beyond int") << "99999999999999" << true << "255.255.255.255";
    // From here on the text is refused: digits with at most a leading minus are accepted, without
    // blanks or anything after them.
    QTest::newRow("empty") << "" << false << "keep";
    QTest::newRow("minus only") << "-" << false << "keep";
    QTest::newRow("not a number") << "abc" << false << "keep";
    QTest::newRow("trailing text") << "24x" << false << "keep";
    QTest::newRow("blank") << " 24" << false << "keep";
    QTest::newRow("dotted") << "255.0.0.0" << false << "keep";
}

void TestProtocolConversions::prefixToNetmask()
{
    QFETCH(QString, prefix);
    QFETCH(bool, ok);
    QFETCH(QString, netmask);
    QString out = QStringLiteral("keep");
    QCOMPARE(PrefixLengthToNetmask(prefix, out), ok);
    QCOMPARE(out, netmask);
}

void TestProtocolConversions::netmaskToPrefix_data()
{
    QTest::addColumn<QString>("netmask");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("/24") << "255.255.255.0" << true << "24";
    QTest::newRow("/20") << "255.255.240.0" << true << "20";
    QTest::newRow("/0") << "0.0.0.0" << true << "0";
    QTest::newRow("/32") << "255.255.255.255" << true << "32";
    QTest::newRow("/1") << "128.0.0.0" << true << "1";
    QTest::newRow("/31") << "255.255.255.254" << true << "31";
    // A netmask must be one unbroken run of ones from the top bit; here zeros separate two runs.
    QTest::newRow("hole") << "255.0.255.0" << false << "keep";
    QTest::newRow("one after zeros") << "255.255.255.1" << false << "keep";
    // 253 is 11111101 in binary, so the hole lies within one octet and a check of whole octets
    // would miss it.
    QTest::newRow("inside an octet") << "255.255.253.0" << false << "keep";
    QTest::newRow("above 255") << "255.255.256.0" << false << "keep";
    QTest::newRow("three parts") << "255.255.255" << false << "keep";
    QTest::newRow("five parts") << "255.255.255.0.0" << false << "keep";
    QTest::newRow("empty part") << "255..255.0" << false << "keep";
    QTest::newRow("not a number") << "255.255.x.0" << false << "keep";
    // Common integer parsers accept a leading plus, so this row demands digits only.
    QTest::newRow("sign") << "255.255.+255.0" << false << "keep";
    QTest::newRow("empty") << "" << false << "keep";
}

void TestProtocolConversions::netmaskToPrefix()
{
    QFETCH(QString, netmask);
    QFETCH(bool, ok);
    QFETCH(QString, prefix);
    QString out = QStringLiteral("keep");
    QCOMPARE(NetmaskToPrefixLength(netmask, out), ok);
    QCOMPARE(out, prefix);
}

void TestProtocolConversions::prefixRoundTrip()
{
    // Both ends matter: a mask built by shifting a 32-bit value would need a shift by 32 at one of
    // them, which C++ leaves undefined.
    for (int n = 0; n <= 32; ++n) {
        QString mask;
        QString back;
        QVERIFY(PrefixLengthToNetmask(QString::number(n), mask));
        QVERIFY2(NetmaskToPrefixLength(mask, back), qPrintable(mask));
        QCOMPARE(back, QString::number(n));
    }
}

void TestProtocolConversions::checkIpAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("normalised");
    QTest::newRow("plain") << "192.168.0.10" << true << "192.168.0.10";
    // The normalised text drops leading zeros and stays decimal: 010 becomes 10, not the octal 8.
    QTest::newRow("leading zeros") << "192.168.001.010" << true << "192.168.1.10";
    QTest::newRow("zeros") << "0.0.0.0" << true << "0.0.0.0";
    QTest::newRow("top") << "255.255.255.255" << true << "255.255.255.255";
    QTest::newRow("three parts") << "1.2.3" << false << "keep";
    QTest::newRow("five parts") << "1.2.3.4.5" << false << "keep";
    QTest::newRow("256") << "1.2.3.256" << false << "keep";
    QTest::newRow("empty part") << "1..3.4" << false << "keep";
    QTest::newRow("trailing dot") << "1.2.3.4." << false << "keep";
    QTest::newRow("letters") << "1.2.a.4" << false << "keep";
    QTest::newRow("negative") << "1.2.-3.4" << false << "keep";
    QTest::newRow("blank") << "1.2.3.4 " << false << "keep";
    // These three bytes are the UTF-8 form of the full-width digit four, which Unicode-aware digit
    // tests such as QChar::isDigit accept; only ASCII digits may pass.
    QTest::newRow("full-width digit") << QString::fromUtf8("1.2.3.\xef\xbc\x94") << false << "keep";
    QTest::newRow("empty") << "" << false << "keep";
}

void TestProtocolConversions::checkIpAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, ok);
    QFETCH(QString, normalised);
    QString out = QStringLiteral("keep");
    QCOMPARE(CheckIpAddressFormat(address, out), ok);
    QCOMPARE(out, normalised);
}

void TestProtocolConversions::intToString()
{
    QCOMPARE(IntToString(0), QStringLiteral("0"));
    QCOMPARE(IntToString(-42), QStringLiteral("-42"));
    QCOMPARE(IntToString(INT_MAX), QStringLiteral("2147483647"));
    // The smallest int has no positive counterpart, so a conversion that negates first would
    // overflow here.
    QCOMPARE(IntToString(INT_MIN), QStringLiteral("-2147483648"));
}

TZN_TEST_APPLESS_MAIN(TestProtocolConversions)
#include "tst_protocol_conversions.moc"
