// Audinate bodies: the queries the monitor sends, and the status readers
// over bodies written by the Python codec of the tests, in buffers of
// exactly the body's size so that a read past the end shows under the
// address sanitizer.

#include "conmon_audinate.h"
#include "conmon_server_message.h"

#include "aud_compare.h"

#include "test_main.h"

#include <QtTest>

#include <arpa/inet.h>

namespace {

// Adjacent string literals join at compile time, so the script is found under the source tree
// whatever directory the test is started from.
const char *const kWire = TZN_SOURCE_DIR "/tests/dante/conmon_py/conmon_wire.py";
// Shared by all rows through body(). It stays null when initTestCase skips, which both body() and
// cleanupTestCase check before touching it.
QProcess *wire = nullptr;

// An Audinate body from its fields, written by the Python codec.
QVector<uint8_t> body(const QByteArray &json)
{
    // An empty vector means that no body could be had. Callers catch it by checking the size, or
    // by comparing with a body that is known not to be empty.
    if (!wire || wire->state() != QProcess::Running)
        return {};
    // The exchange is one request per line and one answer per line, so a newline inside the JSON
    // would end the request early. JSON treats a space in its place the same way.
    QByteArray line = json;
    line.replace('\n', ' ');
    wire->write("a " + line + '\n');
    // Data may arrive in pieces, so the wait repeats until a whole line is there. The 120 seconds
    // limit each wait, not the whole answer.
    while (!wire->canReadLine())
        if (!wire->waitForReadyRead(120000))
            return {};
    // The answer is hex text. The line ending is trimmed before the digits are turned back into
    // bytes.
    const QByteArray raw = QByteArray::fromHex(wire->readLine().trimmed());
    return QVector<uint8_t>(raw.begin(), raw.end());
}

// Fills the VERS placeholder in a JSON template and has the body written. The number goes in as
// decimal, since JSON has no hex: 0x0701 becomes 1793. One template can so be tried on both sides
// of a version gate.
QVector<uint8_t> withVersion(const char *fmt, int version)
{
    return body(QByteArray(fmt).replace("VERS", QByteArray::number(version)));
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order of
// declaration, with initTestCase first and cleanupTestCase last. A slot with a matching _data slot
// runs once for each row of that table. The rows share one Python process, so requests and answers
// must stay strictly paired.
class TestConmonAudinate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void queries_data();
    void queries();
    void versionWords();
    void statusBuilders_data();
    void statusBuilders();
    void sampleRate_data();
    void sampleRate();
    void capabilityTest_data();
    void capabilityTest();
    void manufacturerNames();
    void interfaces();
    void interfaceStatistics_data();
    void interfaceStatistics();
    void clocking_data();
    void clocking();
};

void TestConmonAudinate::initTestCase()
{
    // A skip here skips every test function of the class, also those that need no Python.
    // cleanupTestCase is still called afterwards.
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        QSKIP("python3 is not installed");
    // The test object is the parent, so it deletes the process when it is itself destroyed.
    wire = new QProcess(this);
    // The codec's error output goes straight to the test's own, so a Python traceback is seen.
    // Standard output stays separate and carries just the answers that body() reads.
    wire->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -B keeps Python from writing bytecode files next to the sources.
    wire->start(QStringLiteral("python3"), {QStringLiteral("-B"), QString::fromUtf8(kWire), QStringLiteral("serve")});
    // This proves that the interpreter was launched, not that the script loaded. A script that
    // dies at once shows later, when body() returns an empty vector.
    QVERIFY(wire->waitForStarted(60000));
}

void TestConmonAudinate::cleanupTestCase()
{
    // Null after a skip, when no process was made.
    if (!wire)
        return;
    // Closing the channel gives the script the end of its input, which lets it leave by itself.
    // The kill below is for a script that does not.
    wire->closeWriteChannel();
    if (!wire->waitForFinished(120000))
        wire->kill();
    // Collects a process that was just killed, so that the QProcess is not destroyed while its
    // child still runs.
    wire->waitForFinished(5000);
}

// The size column is the builder's expected return value, with 0 meaning that the type is refused.
// The largest size, 40, must stay below the 64-byte buffer in queries(), because the byte after
// the query is looked at too.
void TestConmonAudinate::queries_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("extended");
    QTest::addColumn<int>("size");
    QTest::newRow("interface") << 0x13 << false << 16;
    QTest::newRow("clocking") << 0x21 << false << 40;
    QTest::newRow("statistics") << 0x41 << false << 20;
    // The extended form has the same length as the plain one. It differs in bytes 12 and 16, which
    // queries() expects to be 1.
    QTest::newRow("statistics extended") << 0x41 << true << 20;
    QTest::newRow("versions") << 0x61 << false << 8;
    QTest::newRow("sample rate") << 0x81 << false << 16;
    QTest::newRow("encoding") << 0x83 << false << 16;
    QTest::newRow("pull-up") << 0x85 << false << 32;
    QTest::newRow("manufacturer versions") << 0xC1 << false << 8;
    QTest::newRow("a status type is no query") << 0x80 << false << 0;
}

// Checks the packing of a version word: major in the top 8 bits, minor in the next 8, patch in the
// low 16. So 4, 2 and 0x1234 join to 0x04021234.
void TestConmonAudinate::versionWords()
{
    const uint32_t v = conmon_audinate_version_join(4, 2, 0x1234);
    AUD_COMPARE(v, 0x04021234);
    uint8_t major = 0, minor = 0;
    uint16_t patch = 0;
    // The values have their top bits set, so a sign extension or a wrong mask on the way out would
    // show.
    conmon_audinate_version_split(0xFF01ABCD, &major, &minor, &patch);
    AUD_COMPARE(major, 0xFF);
    AUD_COMPARE(minor, 0x01);
    AUD_COMPARE(patch, 0xABCD);
}

// Builds one query and compares every byte with an expectation made by hand, not by the Python
// codec. The last step offers one byte less than the query needs, for which the builder must
// return 0.
void TestConmonAudinate::queries()
{
    QFETCH(int, type);
    QFETCH(bool, extended);
    QFETCH(int, size);
    uint8_t buf[64];
    // The buffer starts out non-zero, so a byte that the builder leaves unwritten differs from the
    // zeros expected below, and a byte written too far is seen as well.
    memset(buf, 0xEE, sizeof buf);
    AUD_COMPARE(conmon_audinate_build_query(buf, sizeof buf, uint16_t(type), 1000000, extended), size);
    // A refused type has no bytes to compare, and size - 1 would turn into a huge size_t in the
    // last check.
    if (!size)
        return;
    QByteArray expected(size, '\0');
    // Three big-endian values: version 0x071F, the type, and the 32-bit number passed in. 1000000
    // is 0x000F4240, hence 00 0F 42 40. One byte is enough for the type, as the rows stay below
    // 0x100.
    const uint8_t head[8] = {0x07, 0x1F, 0x00, uint8_t(type), 0x00, 0x0F, 0x42, 0x40};
    expected.replace(0, 8, reinterpret_cast<const char *>(head), 8);
    if (extended) {
        expected[12] = 1;
        expected[16] = 1;
    }
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(buf), size).toHex(), expected.toHex());
    // The byte right after the query must still hold the fill value.
    QCOMPARE(buf[size], uint8_t(0xEE));
    // No room, no query.
    AUD_COMPARE(conmon_audinate_build_query(buf, size_t(size - 1), uint16_t(type), 0, extended), 0);
}

// What a device's side writes is byte for byte what the Python codec
// writes from the same fields.
void TestConmonAudinate::statusBuilders_data()
{
    QTest::addColumn<QByteArray>("built");
    QTest::addColumn<QByteArray>("json");
    // One buffer serves all rows. That works because the lambda below copies the bytes before the
    // next builder overwrites them.
    uint8_t buf[512];
    // Takes a builder's return value as the length. A builder that refuses returns 0, which gives
    // an empty array that statusBuilders() rejects.
    auto bytes = [&](size_t n) { return QByteArray(reinterpret_cast<const char *>(buf), int(n)); };
    const uint32_t rates[] = {44100, 48000, 96000};
    // The JSON numbers are decimal forms of the builder's inputs: type 128 is 0x80, and version
    // 1823 is 0x071F, which the builder puts in by itself.
    QTest::newRow("sample rate")
        << bytes(conmon_audinate_build_srate_status(buf, sizeof buf, 0x80, 48000, 96000, 1, rates, 3))
        << QByteArray(R"({"version":1823,"type":128,"current":48000,"second":96000,"flag":1,"values":[44100,48000,96000]})");
    const uint32_t encodings[] = {24, 32};
    // The encoding status comes from the same builder as the sample rate. The type argument tells
    // them apart, 0x82 or 130 here.
    QTest::newRow("encoding") << bytes(conmon_audinate_build_srate_status(buf, sizeof buf, 0x82, 24, 0, 0, encodings, 2))
                              << QByteArray(R"({"version":1823,"type":130,"current":24,"second":0,"flag":0,"values":[24,32]})");
    const uint32_t pullups[] = {0, 1, 2};
    QTest::newRow("pull-up") << bytes(conmon_audinate_build_pullup_status(buf, sizeof buf, 2, 0, pullups, 3))
                             << QByteArray(R"({"version":1823,"type":132,"current":2,"second":0,"values":[0,1,2]})");
    QTest::newRow("manufacturer versions")
        << bytes(conmon_audinate_build_manf_versions_status(buf, sizeof buf, "Maker", "Stage Box 16"))
        << QByteArray(R"({"version":1823,"type":192,"manufacturer":"Maker","model":"Stage Box 16"})");
    conmon_network_interface n[2];
    memset(n, 0, sizeof n);
    n[0].link_speed = 1000;
    n[0].is_up = 1;
    const uint8_t mac[6] = {0x00, 0x1d, 0xc1, 0x00, 0x00, 0x01};
    memcpy(n[0].mac, mac, 6);
    // inet_pton stores the address in network byte order, which is the order the builder is given
    // it in.
    inet_pton(AF_INET, "10.0.0.1", &n[0].ip_address);
    inet_pton(AF_INET, "255.0.0.0", &n[0].netmask);
    inet_pton(AF_INET, "10.0.0.3", &n[0].dns_server);
    inet_pton(AF_INET, "10.0.0.2", &n[0].gateway);
    n[1].link_speed = 100;
    QTest::newRow("interfaces") << bytes(conmon_audinate_build_interface_status(buf, sizeof buf, 1, n, 2))
                                << QByteArray(R"({"version":1823,"type":17,"device_flags":1,"interfaces":[)"
                                              R"({"speed":1000,"flags":1,"mac":"001dc1000001","ip":"10.0.0.1","mask":"255.0.0.0","dns":"10.0.0.3","gw":"10.0.0.2"},)"
                                              R"({"speed":100,"flags":0,"mac":"000000000000","ip":"0.0.0.0","mask":"0.0.0.0","dns":"0.0.0.0","gw":"0.0.0.0"}]})");
    // A null array is allowed with a count of 0, and the result is still a whole body with its
    // device flags.
    QTest::newRow("no interfaces") << bytes(conmon_audinate_build_interface_status(buf, sizeof buf, 0, nullptr, 0))
                                   << QByteArray(R"({"version":1823,"type":17,"device_flags":0,"interfaces":[]})");
}

void TestConmonAudinate::statusBuilders()
{
    QFETCH(QByteArray, built);
    QFETCH(QByteArray, json);
    // Without this check a refusing builder and a failing codec would both give empty bytes and
    // compare equal.
    QVERIFY(!built.isEmpty());
    const QVector<uint8_t> expected = body(json);
    // Hex text makes a mismatch readable in the test log.
    QCOMPARE(built.toHex(), QByteArray(reinterpret_cast<const char *>(expected.constData()), expected.size()).toHex());
    // These names are short, but the name fields have a fixed size, so the body runs to hundreds
    // of bytes and cannot fit in 16. The builder has to return 0 and not a shortened body.
    uint8_t small[16];
    AUD_COMPARE(conmon_audinate_build_manf_versions_status(small, sizeof small, "a", "b"), 0);
}

// The flag column is what the reader must return. The body is asked for with flag 0 in every row,
// so the 1 expected for 0x0500 has to come from the reader's default and not from the bytes.
void TestConmonAudinate::sampleRate_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("flag");
    QTest::newRow("rate 0x0500 reads its default") << 0x80 << 0x0500 << 1;
    QTest::newRow("rate 0x0501 reads the field") << 0x80 << 0x0501 << 0;
    QTest::newRow("encoding 0x071f") << 0x82 << 0x071F << 0;
}

void TestConmonAudinate::sampleRate()
{
    QFETCH(int, type);
    QFETCH(int, version);
    QFETCH(int, flag);
    const QVector<uint8_t> b = body(QByteArray(R"({"version":)") + QByteArray::number(version) + R"(,"type":)" +
                                    QByteArray::number(type) +
                                    R"(,"current":48000,"second":96000,"flag":0,"values":[44100,48000]})");
    // A fixed part of 24 bytes, then two listed values of 4 bytes each.
    QCOMPARE(b.size(), 24 + 8);
    uint32_t current = 0, second = 0;
    // 7 is neither of the expected results, so a reader that reports success without storing the
    // flag is caught.
    uint16_t f = 7;
    AUD_COMPARE(conmon_audinate_read_srate(b.constData(), size_t(b.size()), &current, &second, &f), AUD_SUCCESS);
    AUD_COMPARE(current, 48000);
    AUD_COMPARE(second, 96000);
    AUD_COMPARE(f, flag);
    // 19 bytes end inside the 24-byte fixed part.
    AUD_COMPARE(conmon_audinate_read_srate(b.constData(), 19, &current, &second, &f), AUD_ERR_INVALIDDATA);
    // The pull-up reader must refuse this body. Its type is 128 or 130 and not 132, and its 32
    // bytes are fewer than the 48 before a pull-up body's list.
    AUD_COMPARE(conmon_audinate_read_pullup(b.constData(), size_t(b.size()), &current, &second), AUD_ERR_INVALIDDATA);

    const QVector<uint8_t> p = body(R"({"version":1823,"type":132,"current":3,"second":1,"values":[0,1,2,3]})");
    // The pull-up body has a longer fixed part, 48 bytes, here followed by four values of 4 bytes.
    QCOMPARE(p.size(), 48 + 16);
    AUD_COMPARE(conmon_audinate_read_pullup(p.constData(), size_t(p.size()), &current, &second), AUD_SUCCESS);
    AUD_COMPARE(current, 3);
    AUD_COMPARE(second, 1);
}

// The word column is what the body carries, the capabilities column what the reader must return.
// Bit 0x00080000 is the difference: below 0x0707 the reader adds it from platform name and
// version, while from 0x0707 on the word is returned as it stands.
void TestConmonAudinate::capabilityTest_data()
{
    QTest::addColumn<QByteArray>("platform");
    QTest::addColumn<int>("version");
    // The columns are uint, and Qt Test demands the exact column type, so the literals in these
    // rows need their u suffix.
    QTest::addColumn<uint>("word");
    QTest::addColumn<uint>("capabilities");
    QTest::newRow("PCIe 0x0606") << QByteArray("PCIe") << 0x0606 << 0u << 0x00080000u;
    // The derived bit is added to the word and does not replace it: 0x10 becomes 0x00080010.
    QTest::newRow("Bklyn2 0x0609") << QByteArray("Bklyn2") << 0x0609 << 0x10u << 0x00080010u;
    QTest::newRow("Bklyn2 0x0608") << QByteArray("Bklyn2") << 0x0608 << 0u << 0u;
    QTest::newRow("Bklyn 0x0605") << QByteArray("Bklyn") << 0x0605 << 0u << 0x00080000u;
    // Bklyn has the bit at 0x0605 already, Bklyn2 not yet at 0x0608. A comparison that stopped
    // after the first five letters would give Bklyn2 the bit here.
    QTest::newRow("Bklyn2 is not Bklyn at 0x0606") << QByteArray("Bklyn2") << 0x0606 << 0u << 0u;
    QTest::newRow("unknown platform") << QByteArray("Other") << 0x0706 << 0u << 0u;
    QTest::newRow("0x0707 without the bit") << QByteArray("PCIe") << 0x0707 << 0x1u << 0x1u;
    QTest::newRow("0x0707 with the bit") << QByteArray("Other") << 0x0707 << 0x00080001u << 0x00080001u;
    // The body is asked for with 0xFFFF and a platform that has the bit at 0x0606, yet nothing of
    // either may come through at this version.
    QTest::newRow("before 0x0200 the word is 0") << QByteArray("PCIe") << 0x0100 << 0xFFFFu << 0u;
}

// Asks the codec for a versions body, type 96 or 0x60, and reads its capabilities. The word lies
// at bytes 28 to 31, so the cut to 31 bytes at the end takes away just its last byte. Versions
// before 0x0200 are left out of that check.
void TestConmonAudinate::capabilityTest()
{
    QFETCH(QByteArray, platform);
    QFETCH(int, version);
    QFETCH(uint, word);
    QFETCH(uint, capabilities);
    const QVector<uint8_t> b = body(QByteArray(R"({"version":)") + QByteArray::number(version) +
                                    R"(,"type":96,"platform":")" + platform + R"(","capabilities":)" +
                                    QByteArray::number(word) + "}");
    QVERIFY(!b.isEmpty());
    uint32_t caps = 0xDEAD;
    AUD_COMPARE(conmon_audinate_read_capabilities(b.constData(), size_t(b.size()), &caps), AUD_SUCCESS);
    AUD_COMPARE(caps, capabilities);
    // A body cut before its capability word is refused, not read past.
    if (version >= 0x0200)
        AUD_COMPARE(conmon_audinate_read_capabilities(b.constData(), 31, &caps), AUD_ERR_INVALIDDATA);
}

// The names can be read from version 0x0701 on. An older body and an empty field both give
// AUD_ERR_NOTFOUND, while a field that lies past the end of the body gives AUD_ERR_INVALIDDATA.
void TestConmonAudinate::manufacturerNames()
{
    char text[CONMON_AUDINATE_NAME_TEXT];
    const char *fmt = R"({"version":VERS,"type":192,"manufacturer":"MANF","model":"Stage Box 16"})";
    // MANF is replaced first and VERS inside withVersion. The temporary array lives until the end
    // of the full expression, so the pointer from constData() is still good while withVersion
    // copies the text.
    QVector<uint8_t> b = withVersion(QByteArray(fmt).replace("MANF", "Maker").constData(), 0x0700);
    QCOMPARE(b.size(), 344);
    AUD_COMPARE(conmon_audinate_read_manufacturer_name(b.constData(), size_t(b.size()), text), AUD_ERR_NOTFOUND);
    AUD_COMPARE(conmon_audinate_read_model_name(b.constData(), size_t(b.size()), text), AUD_ERR_NOTFOUND);
    // The two names are judged separately: an empty manufacturer is not found, while the model in
    // the same body still reads.
    b = withVersion(QByteArray(fmt).replace("MANF", "").constData(), 0x0701);
    AUD_COMPARE(conmon_audinate_read_manufacturer_name(b.constData(), size_t(b.size()), text), AUD_ERR_NOTFOUND);
    AUD_COMPARE(conmon_audinate_read_model_name(b.constData(), size_t(b.size()), text), AUD_SUCCESS);
    QCOMPARE(text, "Stage Box 16");
    // A field filled to its last byte, in a body cut right after it.
    b = withVersion(QByteArray(fmt).replace("MANF", QByteArray(140, 'm')).constData(), 0x0701);
    // 140 letters are more than the field takes. The reader gives back 127 of them and a
    // terminating NUL, without needing any byte past 180.
    b.resize(180);
    AUD_COMPARE(conmon_audinate_read_manufacturer_name(b.constData(), size_t(b.size()), text), AUD_SUCCESS);
    QCOMPARE(QByteArray(text), QByteArray(127, 'm'));
    // The model lies behind the cut. The version would allow it, so the error is about the data
    // and not that the name is absent.
    AUD_COMPARE(conmon_audinate_read_model_name(b.constData(), size_t(b.size()), text), AUD_ERR_INVALIDDATA);
}

void TestConmonAudinate::interfaces()
{
    const char *fmt =
        R"({"version":VERS,"type":17,"device_flags":1,"interfaces":[)"
        R"({"speed":1000,"flags":1,"mac":"001dc1000001","ip":"10.0.0.1","mask":"255.0.0.0","dns":"10.0.0.3","gw":"10.0.0.2"},)"
        R"({"speed":100,"flags":0,"mac":"001dc1000002","ip":"10.0.1.1","mask":"255.0.0.0","dns":"0.0.0.0","gw":"0.0.0.0"}]})";
    QVector<uint8_t> b = withVersion(fmt, 0x0602);
    // 20 bytes that do not depend on the count, and 52 bytes for each interface.
    QCOMPARE(b.size(), 20 + 52 * 2);
    // The flags start as 9, which is neither the 1 nor the 0 expected below, so a value left
    // unwritten shows.
    uint16_t count = 0, flags = 9;
    AUD_COMPARE(conmon_audinate_read_interface_count(b.constData(), size_t(b.size()), &count), AUD_SUCCESS);
    AUD_COMPARE(count, 2);
    conmon_audinate_interface i;
    // The second record is read first. Its speed and MAC differ from the first one's, so a reader
    // that ignored the index would fail.
    AUD_COMPARE(conmon_audinate_read_interface(b.constData(), size_t(b.size()), 1, &i), AUD_SUCCESS);
    AUD_COMPARE(i.link_speed, 100);
    AUD_COMPARE(i.mac[5], 2);
    AUD_COMPARE(conmon_audinate_read_interface(b.constData(), size_t(b.size()), 0, &i), AUD_SUCCESS);
    AUD_COMPARE(i.flags & 1, 1);
    AUD_COMPARE(ntohl(i.gateway), 0x0A000002);
    // An index equal to the count is the caller's mistake, hence a parameter error. The damaged
    // body further down gives a data error instead.
    AUD_COMPARE(conmon_audinate_read_interface(b.constData(), size_t(b.size()), 2, &i), AUD_ERR_INVALIDPARAMETER);
    AUD_COMPARE(conmon_audinate_read_device_flags(b.constData(), size_t(b.size()), &flags), AUD_SUCCESS);
    AUD_COMPARE(flags, 1);

    // The same fields one version earlier: the device flags are asked for as 1 but read as 0, with
    // success.
    b = withVersion(fmt, 0x0601);
    AUD_COMPARE(conmon_audinate_read_device_flags(b.constData(), size_t(b.size()), &flags), AUD_SUCCESS);
    AUD_COMPARE(flags, 0);

    // A count that claims more records than the body holds: the index is
    // below the count, but the record is not there.
    b = withVersion(fmt, 0x0602);
    // The count is a big-endian word at 8, so its low byte alone makes it 5.
    b[9] = 5;
    // Records of 28 bytes start at 12. The body now ends at 68, right after record 1, which still
    // reads; record 2 would need bytes 68 to 95.
    b.resize(12 + 28 * 2);
    AUD_COMPARE(conmon_audinate_read_interface(b.constData(), size_t(b.size()), 1, &i), AUD_SUCCESS);
    AUD_COMPARE(conmon_audinate_read_interface(b.constData(), size_t(b.size()), 2, &i), AUD_ERR_INVALIDDATA);
    AUD_COMPARE(conmon_audinate_read_device_flags(b.constData(), size_t(b.size()), &flags), AUD_ERR_INVALIDDATA);
}

// The body is asked for with two records for interface 1. The old layout has room for one record
// per interface, so its second count is 1.
void TestConmonAudinate::interfaceStatistics_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("secondCount");
    QTest::newRow("0x0200: one record each, at 12 and 36") << 0x0200 << 1;
    QTest::newRow("0x0712: record lists") << 0x0712 << 2;
}

// Interface 1 is used for the record checks because its counters, 6 to 15, differ from those of
// interface 0. The part after the early return damages offsets that exist in the list layout
// alone.
void TestConmonAudinate::interfaceStatistics()
{
    QFETCH(int, version);
    QFETCH(int, secondCount);
    QVector<uint8_t> b = withVersion(
        R"({"version":VERS,"type":64,"interfaces":[[[1,2,3,4,5]],[[6,7,8,9,10],[11,12,13,14,15]]]})", version);
    uint16_t count = 0;
    uint32_t c[CONMON_AUDINATE_IFSTATS_COUNTERS] = {};
    AUD_COMPARE(conmon_audinate_read_ifstats_count(b.constData(), size_t(b.size()), &count), AUD_SUCCESS);
    AUD_COMPARE(count, 2);
    AUD_COMPARE(conmon_audinate_read_ifstats_record_count(b.constData(), size_t(b.size()), 1, &count), AUD_SUCCESS);
    AUD_COMPARE(count, secondCount);
    AUD_COMPARE(conmon_audinate_read_ifstats_record(b.constData(), size_t(b.size()), 1, 0, c), AUD_SUCCESS);
    // The gap word at 16 is skipped: the fifth counter sits at 20.
    QCOMPARE(QVector<uint32_t>(c, c + 5), QVector<uint32_t>({6, 7, 8, 9, 10}));
    // The first index past the records is refused for the record, and below for the interface.
    AUD_COMPARE(conmon_audinate_read_ifstats_record(b.constData(), size_t(b.size()), 1, uint16_t(secondCount), c),
                AUD_ERR_INVALIDPARAMETER);
    AUD_COMPARE(conmon_audinate_read_ifstats_record_count(b.constData(), size_t(b.size()), 2, &count),
                AUD_ERR_INVALIDPARAMETER);
    if (version <= 0x0200)
        return;
    AUD_COMPARE(conmon_audinate_read_ifstats_record(b.constData(), size_t(b.size()), 1, 1, c), AUD_SUCCESS);
    AUD_COMPARE(c[4], 15);
    // A record offset pointing past the body, and a list offset past it.
    QVector<uint8_t> bad = b;
    // This is the high byte of the offset of interface 1's first record. The offset becomes at
    // least 0x7F00, or 32512, far past the body.
    bad[22] = 0x7F;
    AUD_COMPARE(conmon_audinate_read_ifstats_record(bad.constData(), size_t(bad.size()), 1, 0, c), AUD_ERR_INVALIDDATA);
    // Start again from the good body, so that the next error comes from the list offset at 12
    // alone.
    bad = b;
    bad[12] = 0x7F;
    AUD_COMPARE(conmon_audinate_read_ifstats_record_count(bad.constData(), size_t(bad.size()), 1, &count),
                AUD_ERR_INVALIDDATA);
    // The last record cut short.
    b.resize(b.size() - 1);
    AUD_COMPARE(conmon_audinate_read_ifstats_record(b.constData(), size_t(b.size()), 1, 1, c), AUD_ERR_INVALIDDATA);
}

// The mute and ports columns hold what must be read. All rows ask the codec for mute 1 and two
// ports, and the versions lie on both sides of the gates at 0x0704 and 0x071C.
void TestConmonAudinate::clocking_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("mute");
    QTest::addColumn<int>("ports");
    QTest::newRow("0x0703: no mute") << 0x0703 << 0 << 0;
    QTest::newRow("0x0704: mute") << 0x0704 << 1 << 0;
    QTest::newRow("0x071b: no port table") << 0x071B << 1 << 0;
    QTest::newRow("0x071c: port table") << 0x071C << 1 << 2;
}

void TestConmonAudinate::clocking()
{
    QFETCH(int, version);
    QFETCH(int, mute);
    QFETCH(int, ports);
    QVector<uint8_t> b =
        withVersion(R"({"version":VERS,"type":32,"lock":3,"detail":1,"mute":1,"list":[7],"ports":[9,6]})", version);
    // 9 is none of the expected values for mute and port count. Both readers must store 0, and
    // report success, when the version does not carry the field.
    uint16_t state = 0, detail = 0, m = 9, count = 9;
    AUD_COMPARE(conmon_audinate_read_clock_lock(b.constData(), size_t(b.size()), &state, &detail), AUD_SUCCESS);
    AUD_COMPARE(state, 3);
    AUD_COMPARE(detail, 1);
    AUD_COMPARE(conmon_audinate_read_clock_mute(b.constData(), size_t(b.size()), &m), AUD_SUCCESS);
    AUD_COMPARE(m, mute);
    AUD_COMPARE(conmon_audinate_read_clock_port_count(b.constData(), size_t(b.size()), &count), AUD_SUCCESS);
    AUD_COMPARE(count, ports);
    if (!ports)
        return;
    AUD_COMPARE(conmon_audinate_read_clock_port_state(b.constData(), size_t(b.size()), 1, &state), AUD_SUCCESS);
    // Port 1 was given as 6, the state whose name is MASTER.
    QCOMPARE(conmon_audinate_clock_state_name(state), "MASTER");
    AUD_COMPARE(conmon_audinate_read_clock_port_state(b.constData(), size_t(b.size()), 2, &state),
                AUD_ERR_INVALIDPARAMETER);
    // The last port record cut short.
    b.resize(b.size() - 1);
    // The cut took the last byte of record 1. The record before it is whole and must still be
    // readable.
    AUD_COMPARE(conmon_audinate_read_clock_port_state(b.constData(), size_t(b.size()), 0, &state), AUD_SUCCESS);
    AUD_COMPARE(conmon_audinate_read_clock_port_state(b.constData(), size_t(b.size()), 1, &state),
                AUD_ERR_INVALIDDATA);
    // An extension offset past the end: no extension, no mute, no ports.
    b[46] = 0xFF;
    // Byte 46 is the high byte of the extension offset. An extension that cannot be reached counts
    // as absent, so this is a success with 0 and not an error.
    AUD_COMPARE(conmon_audinate_read_clock_mute(b.constData(), size_t(b.size()), &m), AUD_SUCCESS);
    AUD_COMPARE(m, 0);
    AUD_COMPARE(conmon_audinate_read_clock_port_count(b.constData(), size_t(b.size()), &count), AUD_SUCCESS);
    AUD_COMPARE(count, 0);
    QCOMPARE(conmon_audinate_clock_state_name(10), "unknown");
}

// The .moc file included after this line holds the meta-object code. It is needed here because the
// Q_OBJECT class is declared in a .cpp file and not in a header.
TZN_TEST_APPLESS_MAIN(TestConmonAudinate)
#include "tst_conmon_audinate.moc"
