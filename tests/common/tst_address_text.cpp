// MAC and IPv4 address texts: formatting, validation and parsing of outside
// input (nothing past the text is read, a bad text gives the failure result).

#include "test_services.h"
#include "tzn_standard_c_lib.h"

#include "test_main.h"

#include <QtTest>

namespace {
// Feeds the MAC and IPv4 helpers with good and bad input and compares what comes back. A slot
// ending in _data fills a table, and Qt Test runs the slot of the same name without the suffix
// once per row, where QFETCH reads the columns by name, so column and variable names must match.
// The MAC constant serves both as input and as expected result. The rows are independent of each
// other; pcMacAddress alone installs a global services pointer and takes it back at its end.
const QByteArray kMac("\x0a\x1b\x2c\x3d\x4e\x5f", 6);
}

class TestAddressText : public QObject
{
    Q_OBJECT
private slots:
    void macToText_data();
    void macToText();
    void macTextValidity_data();
    void macTextValidity();
    void macTextForms_data();
    void macTextForms();
    void macBytes();
    void invalidMac_data();
    void invalidMac();
    void configFileNames();
    void pcMacAddress();
    void ipParse_data();
    void ipParse();
    void ipToText_data();
    void ipToText();
    void ipFromAnswer_data();
    void ipFromAnswer();
};

void TestAddressText::macToText_data()
{
    QTest::addColumn<QByteArray>("mac");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hex");
    QTest::newRow("six bytes, lower case") << kMac << "0a:1b:2c:3d:4e:5f" << "0a1b2c3d4e5f";
    // With a length other than six the two converters part ways: the first falls back to bare hex
    // digits without colons, the second gives an empty text.
    QTest::newRow("five bytes") << kMac.left(5) << "0a1b2c3d4e" << "";
    QTest::newRow("seven bytes") << kMac + QByteArray(1, '\xff') << "0a1b2c3d4e5fff" << "";
    QTest::newRow("empty") << QByteArray() << "" << "";
}

void TestAddressText::macToText()
{
    QFETCH(QByteArray, mac);
    QFETCH(QString, text);
    QFETCH(QString, hex);
    QCOMPARE(ConvertMacAddressToString(mac), text);
    QCOMPARE(ConvertMacAddressToHexString(mac), hex);
}

void TestAddressText::macTextValidity_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("withSeparators");
    QTest::addColumn<bool>("valid");
    // The parser knows nothing of withSeparators. It takes twelve plain hex digits and gives an
    // empty array for the rest, so a text that is valid with separators still has an empty result
    // here.
    QTest::addColumn<QByteArray>("parsed"); // ConvertStringToMacAddress
    QTest::newRow("hyphens") << "0A-1B-2C-3D-4E-5F" << true << true << QByteArray();
    QTest::newRow("colons") << "0A:1B:2C:3D:4E:5F" << true << true << QByteArray();
    // With separators wanted, the pairs are checked but not the characters between them, so dots
    // pass as well as colons.
    QTest::newRow("separators not checked") << "0A.1B.2C.3D.4E.5F" << true << true << QByteArray();
    QTest::newRow("colons, no separators wanted") << "0A:1B:2C:3D:4E:5F" << false << false << QByteArray();
    QTest::newRow("plain digits") << "0a1B2c3D4e5F" << false << true << kMac;
    // The flag makes this text invalid, yet it parses: validity and parsing are separate
    // questions.
    QTest::newRow("plain digits, separators wanted") << "0a1b2c3d4e5f" << true << false << kMac;
    QTest::newRow("not hex") << "0a1b2c3d4e5g" << false << false << QByteArray();
    // Twelve characters long, so the length test cannot reject it. QString's number conversion
    // skips leading blanks and would read " 5" as 5, so the digits have to be checked one by one.
    QTest::newRow("blank inside a pair") << "0a1b2c3d4e 5" << false << false << QByteArray();
    // The same trap with a sign: a number conversion would take "+a" as 10.
    QTest::newRow("sign inside a pair") << "+a1b2c3d4e5f" << false << false << QByteArray();
    QTest::newRow("bad pair with separators") << "0A:1B:2C:3D:4E:-F" << true << false << QByteArray();
    QTest::newRow("too short") << "0a1b2c3d4e5" << false << false << QByteArray();
    QTest::newRow("empty") << "" << false << false << QByteArray();
    // The first character is a full width zero, for which QChar::isDigit is true. The text still
    // has twelve characters, so it fails only if the digit check is limited to ASCII.
    QTest::newRow("full width digits") << QString::fromUtf8("０a1b2c3d4e5f") << false << false << QByteArray();
}

void TestAddressText::macTextValidity()
{
    QFETCH(QString, text);
    QFETCH(bool, withSeparators);
    QFETCH(bool, valid);
    QFETCH(QByteArray, parsed);
    QCOMPARE(IsValidMacAddressString(text, withSeparators), valid);
    QCOMPARE(ConvertStringToMacAddress(text), parsed);
}

void TestAddressText::macTextForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("colon");
    QTest::addColumn<QString>("hyphen");
    QTest::addColumn<QString>("stripped");
    QTest::newRow("12 digits, case kept") << "0A1b2C3d4E5f" << "0A:1b:2C:3d:4E:5f" << "0A-1b-2C-3d-4E-5f"
                                          << "0A1b2C3d4E5f";
    // A text of 17 characters counts as already separated. Both formatters return it as it is, so
    // the hyphen form keeps its colons here.
    QTest::newRow("17 characters") << "0a:1b:2c:3d:4e:5f" << "0a:1b:2c:3d:4e:5f" << "0a:1b:2c:3d:4e:5f"
                                   << "0a1b2c3d4e5f";
    QTest::newRow("other length unchanged") << "abc" << "abc" << "abc" << "abc";
}

void TestAddressText::macTextForms()
{
    QFETCH(QString, text);
    QFETCH(QString, colon);
    QFETCH(QString, hyphen);
    QFETCH(QString, stripped);
    QCOMPARE(FormatMacAddressWithColon(text), colon);
    QCOMPARE(FormatMacAddressWithHyphen(text), hyphen);
    QCOMPARE(RemoveMacAddressSeparator(text), stripped);
}

void TestAddressText::macBytes()
{
    // The start values differ from the MAC, so the comparison after the refused five-byte call
    // shows that the buffer was not written, not even in part.
    unsigned char out[6] = {1, 2, 3, 4, 5, 6};
    QCOMPARE(ConvertByteArrayToMacBytes(kMac.left(5), out), -1);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(out), 6), QByteArray("\x01\x02\x03\x04\x05\x06", 6));
    QCOMPARE(ConvertByteArrayToMacBytes(kMac, out), 0);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(out), 6), kMac);

    // Old content must be replaced on success and cleared on failure: a null source returns -1 and
    // leaves the array empty, unlike the IPv4 parser below, which keeps its output.
    QByteArray array("stale");
    QCOMPARE(ConvertMacBytesToByteArray(out, array), 0);
    QCOMPARE(array, kMac);
    QCOMPARE(ConvertMacBytesToByteArray(nullptr, array), -1);
    QVERIFY(array.isEmpty());

    QVERIFY(IsMacAddressLength(kMac));
    QVERIFY(!IsMacAddressLength(kMac.left(5)));
}

void TestAddressText::invalidMac_data()
{
    QTest::addColumn<QByteArray>("mac");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("invalid");
    QTest::newRow("all zero") << QByteArray(6, '\0') << 6 << true;
    QTest::newRow("last byte set") << QByteArray("\0\0\0\0\0\x01", 6) << 6 << false;
    QTest::newRow("first byte set") << QByteArray("\x01\0\0\0\0\0", 6) << 6 << false;
    // The bytes are not zero, so the length of 5 is the sole reason for the result.
    QTest::newRow("length 5") << kMac << 5 << true;
    QTest::newRow("null") << QByteArray() << 6 << true;
}

void TestAddressText::invalidMac()
{
    QFETCH(QByteArray, mac);
    QFETCH(int, length);
    QFETCH(bool, invalid);
    // constData() of a null QByteArray points to an empty string and is not null, so the null row
    // needs this explicit nullptr to reach the helper as a null pointer.
    const auto *bytes = mac.isNull() ? nullptr : reinterpret_cast<const unsigned char *>(mac.constData());
    QCOMPARE(IsInvalidMacAddress(bytes, length), invalid);
}

void TestAddressText::configFileNames()
{
    QCOMPARE(CreateConfigFileNameFromMac(kMac), QStringLiteral("0a_1b_2c_3d_4e_5f.conf"));
    // Without six bytes there is no real file name: the result is the bare hex digits, with
    // neither underscores nor the .conf ending.
    QCOMPARE(CreateConfigFileNameFromMac(kMac.left(5)), QStringLiteral("0a1b2c3d4e"));
    QCOMPARE(CreateConfigFilePathFromMac(QStringLiteral("/data/cfg"), kMac),
             QStringLiteral("/data/cfg/0a_1b_2c_3d_4e_5f.conf"));
    // The name depends on the clock, so its form is checked instead of its value: the folder,
    // config_ and exactly 14 digits, with no file ending.
    const QString timed = CreateConfigFileNameWithTime(QStringLiteral("/data/cfg"));
    QVERIFY2(QRegularExpression(QStringLiteral("^/data/cfg/config_\\d{14}$")).match(timed).hasMatch(),
             qPrintable(timed));
}

void TestAddressText::pcMacAddress()
{
    // This has to come before SetServices: without services the answer is an empty array, not a
    // failure.
    QVERIFY(GetPcMacAddress().isEmpty());
    CTestServices services;
    services.SetNetworkIF(QStringLiteral("veth0"), kMac);
    CMainWindowServices::SetServices(&services);
    QCOMPARE(GetPcMacAddress(), kMac);
    CMainWindowServices::SetServices(nullptr);
}

void TestAddressText::ipParse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("plain") << QByteArray("192.168.0.1") << 0 << QByteArray("\xc0\xa8\x00\x01", 4);
    QTest::newRow("limits") << QByteArray("0.0.255.255") << 0 << QByteArray("\x00\x00\xff\xff", 4);
    // Leading zeros do not switch to octal: 010 is 10 (0x0a), where a C-style conversion with base
    // 0 would give 8.
    QTest::newRow("leading zeros") << QByteArray("010.001.0.9") << 0 << QByteArray("\x0a\x01\x00\x09", 4);
    QTest::newRow("three parts") << QByteArray("1.2.3") << -1 << QByteArray();
    QTest::newRow("five parts") << QByteArray("1.2.3.4.5") << -1 << QByteArray();
    QTest::newRow("trailing dot") << QByteArray("1.2.3.4.") << -1 << QByteArray();
    QTest::newRow("above 255") << QByteArray("1.2.3.256") << -1 << QByteArray();
    QTest::newRow("empty part") << QByteArray("1..3.4") << -1 << QByteArray();
    QTest::newRow("not a number") << QByteArray("1.2.x.4") << -1 << QByteArray();
    QTest::newRow("negative") << QByteArray("1.2.-3.4") << -1 << QByteArray();
    QTest::newRow("sign") << QByteArray("1.2.+3.4") << -1 << QByteArray();
    QTest::newRow("blank") << QByteArray("1.2. 3.4") << -1 << QByteArray();
    // The first part has 23 digits and exceeds even a 64-bit integer. It must be refused and not
    // wrap round to some value within 0 to 255.
    QTest::newRow("huge") << QByteArray("99999999999999999999999.2.3.4") << -1 << QByteArray();
    // The length of 8 keeps the NUL and the ".4" behind it in the array. Split at the dots there
    // are four parts, the third being a 3 followed by a NUL.
    QTest::newRow("embedded NUL") << QByteArray("1.2.3\0.4", 8) << -1 << QByteArray();
    QTest::newRow("empty") << QByteArray() << -1 << QByteArray();
}

void TestAddressText::ipParse()
{
    QFETCH(QByteArray, text);
    QFETCH(int, result);
    QFETCH(QByteArray, bytes);
    // The parser writes its output on success alone. A caller's earlier value survives a bad text,
    // which the "keep" marker proves in the failing rows.
    QByteArray out("keep");
    QCOMPARE(ConvertIpAddressStringToByteArray(text, out), result);
    QCOMPARE(out, result == 0 ? bytes : QByteArray("keep"));
}

void TestAddressText::ipToText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // The bytes must be read as unsigned: as signed char, 0xc0 would come out as -64 and 0xff as
    // -1.
    QTest::newRow("unsigned bytes") << QByteArray("\xc0\xa8\x00\xff", 4) << "192.168.0.255";
    QTest::newRow("three bytes") << QByteArray("\x01\x02\x03", 3) << "";
    QTest::newRow("empty") << QByteArray() << "";
}

void TestAddressText::ipToText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(ConvertByteArrayToIpAddressString(bytes), text);
}

void TestAddressText::ipFromAnswer_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("address");
    QTest::newRow("plain") << "192.168.10.1" << "192.168.10.1";
    // The number in front is passed over and the prefix is cut off, leaving the bare address.
    QTest::newRow("VLAN and prefix") << "1 192.168.10.1/24" << "192.168.10.1";
    QTest::newRow("blanks around") << "  4094\t10.0.0.7/8 " << "10.0.0.7";
    QTest::newRow("leading zeros normalised") << "1 010.001.000.009/16" << "10.1.0.9";
    // An address of zeros is a found address and is returned as text, which keeps it apart from
    // the empty text for no address.
    QTest::newRow("no address set") << "1 0.0.0.0/0" << "0.0.0.0";
    QTest::newRow("DHCP") << "1 dhcp" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("VLAN alone") << "1" << "";
    // A prefix above 32 spoils the whole answer; the address in front of it is not returned on its
    // own.
    QTest::newRow("bad prefix") << "1 192.168.10.1/33" << "";
    QTest::newRow("number too large") << "1 192.168.10.256/24" << "";
    // Words that are no address are skipped, however many stand in front of it.
    QTest::newRow("option in front") << "-c 1000 1.2.3.4" << "1.2.3.4";
    // The address must fill its whole word, apart from a prefix. Here the word goes on after the
    // 4, so nothing is found.
    QTest::newRow("joined to a command") << "1.2.3.4;reboot" << "";
}

void TestAddressText::ipFromAnswer()
{
    QFETCH(QString, answer);
    QFETCH(QString, address);
    QCOMPARE(ExtractIpv4Address(answer), address);
}

// The class with Q_OBJECT is declared in a source file, so the moc output has to be included
// below, after the class is complete.
TZN_TEST_GUILESS_MAIN(TestAddressText)
#include "tst_address_text.moc"
