// CRC-32 (judged by zlib), the firmware header descrambling with its key
// table setting, and the buffer copies.

#include "tzn_standard_c_lib.h"

#include "test_main.h"

#include <QtTest>

#include <zlib.h>

// Compares the CRC-32 with zlib's, shows that descrambling is an XOR with the key table, and
// checks the buffer copies. The key table can come from a file in the data folder, so initTestCase
// first moves that folder into a temporary directory. The descrambling tests expect the built-in
// table or whatever GetFwHeaderKeyTable currently gives; keyTableSetting writes its own key file
// and removes it again.
class TestChecksum : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void crc32_data();
    void crc32();
    void crc32Incremental();
    void crc32Misuse();
    void descrambleLimits_data();
    void descrambleLimits();
    void descrambleIsKeyXor();
    void keyTableSetting();
    void copyBuffer();

private:
    // A member and not a local of initTestCase, because the directory is deleted with this object
    // and has to outlast all the tests.
    QTemporaryDir m_dataHome;
};

void TestChecksum::initTestCase()
{
    // A failure here makes Qt Test skip the other tests. With an empty path, the later check that
    // the key file lies below this directory would be true for any path.
    QVERIFY(m_dataHome.isValid());
    // On Unix, Qt derives the data folder from this variable and from the two names below, so all
    // three are set before a path is asked for.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome.path()));
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
}

void TestChecksum::crc32_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("nine digits") << QByteArray("123456789");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("one zero byte") << QByteArray(1, '\0');
    QTest::newRow("0xff run") << QByteArray(1000, '\xff');
    QByteArray random(4099, '\0');
    // The fixed seed gives the same bytes in each run, so a failure can be repeated. The length of
    // 4099 is no multiple of 4 or 8, which leaves a remainder for code that works in words.
    QRandomGenerator generator(20240611);
    for (char &c : random)
        c = static_cast<char>(generator.bounded(256));
    QTest::newRow("random 4099 bytes") << random;
}

void TestChecksum::crc32()
{
    QFETCH(QByteArray, data);
    // The leading :: is needed, since inside the class the plain name means the test slot. The
    // inner call with Z_NULL returns zlib's start value.
    const uLong expected = ::crc32(::crc32(0L, Z_NULL, 0),
                                   reinterpret_cast<const Bytef *>(data.constData()),
                                   static_cast<uInt>(data.size()));
    QByteArray out("stale");
    QCOMPARE(CalcCrc32ToByteArray(reinterpret_cast<const unsigned char *>(data.constData()), &out, data.size()), 0);
    QByteArray wanted;
    // The helper puts the highest byte first, independent of the machine: 0xCBF43926 becomes cb f4
    // 39 26.
    for (int shift = 24; shift >= 0; shift -= 8)
        wanted.append(static_cast<char>((expected >> shift) & 0xFF));
    QCOMPARE(out.toHex(), wanted.toHex());
    // One value is also fixed by hand, so the test does not rest on zlib alone.
    if (QByteArray(QTest::currentDataTag()) == "nine digits")
        QCOMPARE(out, QByteArray("\xcb\xf4\x39\x26", 4));
}

void TestChecksum::crc32Incremental()
{
    // The update neither inverts on entry nor on exit, so chunks chain.
    const QByteArray data("The quick brown fox jumps over the lazy dog");
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    // The caller supplies the start value and inverts at the end. The 43 characters go in as 10
    // and then 33, and must give the CRC of the whole text.
    uint32_t crc = 0xFFFFFFFFu;
    crc = UpdateCrc32(crc, bytes, 10);
    crc = UpdateCrc32(crc, bytes + 10, static_cast<size_t>(data.size()) - 10);
    QCOMPARE(~crc, 0x414FA339u);
    // A null source leaves the running CRC as it was, whatever the length says.
    QCOMPARE(UpdateCrc32(0x12345678u, nullptr, 5), 0x12345678u);
}

void TestChecksum::crc32Misuse()
{
    // Each call has exactly one bad argument, and none of the refusals may touch the output.
    const unsigned char byte = 1;
    QByteArray out("keep");
    QCOMPARE(CalcCrc32ToByteArray(nullptr, &out, 1), -1);
    QCOMPARE(CalcCrc32ToByteArray(&byte, nullptr, 1), -1);
    QCOMPARE(CalcCrc32ToByteArray(&byte, &out, -1), -1);
    QCOMPARE(out, QByteArray("keep"));
}

void TestChecksum::descrambleLimits_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("changed");
    // The table has 512 bytes, so a longer header would run out of key; it is refused as a whole
    // and not handled in part.
    QTest::newRow("513 refused") << 513 << -1 << false;
    QTest::newRow("0 is nothing") << 0 << 0 << false;
    // Here a negative length counts as success with nothing done, whereas the CRC and copy helpers
    // return -1 for it.
    QTest::newRow("negative is nothing") << -5 << 0 << false;
    QTest::newRow("512") << 512 << 0 << true;
    QTest::newRow("256") << 256 << 0 << true;
}

void TestChecksum::descrambleLimits()
{
    QFETCH(int, length);
    QFETCH(int, result);
    QFETCH(bool, changed);
    // At 600 bytes the buffer is longer than any length in the table, so there are bytes behind
    // the end to compare.
    QByteArray buffer(600, '\x5a');
    const QByteArray before = buffer;
    QCOMPARE(DescrambleFwHeader(reinterpret_cast<unsigned char *>(buffer.data()), length), result);
    QCOMPARE(buffer != before, changed);
    // Nothing beyond length is touched.
    if (length > 0)
        QCOMPARE(buffer.mid(qMin(length, 600)), before.mid(qMin(length, 600)));
}

void TestChecksum::descrambleIsKeyXor()
{
    const QByteArray key = GetFwHeaderKeyTable();
    QCOMPARE(key.size(), 512);
    QVERIFY(key.count('\0') < 64); // a real table, not a zero fill

    // XOR with zero leaves the key itself, so the zeroed buffer reveals which key bytes were used:
    // the first 300, from the start of the table.
    QByteArray zeros(512, '\0');
    QCOMPARE(DescrambleFwHeader(reinterpret_cast<unsigned char *>(zeros.data()), 300), 0);
    QCOMPARE(zeros.left(300), key.left(300));

    // Applying it twice gives the header back.
    QByteArray header("Kaldo firmware header 0123456789");
    const QByteArray original = header;
    // The pointer is fetched after the copy was made. data() then detaches header from the shared
    // bytes; fetched earlier, writing through it would change original too.
    auto *bytes = reinterpret_cast<unsigned char *>(header.data());
    QCOMPARE(DescrambleFwHeader(bytes, header.size()), 0);
    QVERIFY(header != original);
    QCOMPARE(DescrambleFwHeader(bytes, header.size()), 0);
    QCOMPARE(header, original);
}

void TestChecksum::keyTableSetting()
{
    // Read before a key file exists; later it is the reference for falling back.
    const QByteArray builtIn = GetFwHeaderKeyTable();
    QVERIFY(QDir().mkpath(GetFolderPath(1)));
    const QString path = GetFolderPath(1) + QStringLiteral("/fw_header_key.bin");
    QVERIFY(path.startsWith(m_dataHome.path()));

    QByteArray own(512, '\0');
    // The values run 3, 10, 17 and so on and wrap at a byte: index 36 gives 255, index 37 gives
    // 262, stored as 6.
    for (int i = 0; i < own.size(); ++i)
        own[i] = static_cast<char>(i * 7 + 3);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(own);
    file.close();
    // The table was already fetched once above, so this also shows that a new file takes effect
    // without a restart.
    QCOMPARE(GetFwHeaderKeyTable(), own);
    QByteArray zeros(16, '\0');
    QCOMPARE(DescrambleFwHeader(reinterpret_cast<unsigned char *>(zeros.data()), 16), 0);
    QCOMPARE(zeros, own.left(16));

    // A file of the wrong size is not a key table: the shipped one is used.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(own.left(100));
    file.close();
    // This must precede the call that logs. Qt Test also fails the test if the expected message
    // never comes.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("is not a 512-byte key table")));
    QCOMPARE(GetFwHeaderKeyTable(), builtIn);
    QVERIFY(QFile::remove(path));
    QCOMPARE(GetFwHeaderKeyTable(), builtIn);
}

void TestChecksum::copyBuffer()
{
    const unsigned char bytes[4] = {0, 1, 0xfe, 0xff};
    QByteArray out("stale");
    QCOMPARE(CopyBufferToByteArray2(bytes, out, 4), 0);
    QCOMPARE(out, QByteArray("\x00\x01\xfe\xff", 4));
    QCOMPARE(CopyBufferToByteArray3(bytes, out, 2), 0);
    QCOMPARE(out, QByteArray("\x00\x01", 2));
    QCOMPARE(CopyBufferToByteArray2(bytes, out, 0), 0);
    // Length 0 is a valid copy of nothing: it succeeds and still drops the old content.
    QVERIFY(out.isEmpty());
    out = "stale";
    // A null source fails, and it clears the output as well, unlike CalcCrc32ToByteArray, which
    // keeps it.
    QCOMPARE(CopyBufferToByteArray3(nullptr, out, 4), -1);
    QVERIFY(out.isEmpty());
    QCOMPARE(CopyBufferToByteArray2(bytes, out, -1), -1);
}

TZN_TEST_GUILESS_MAIN(TestChecksum)
#include "tst_checksum.moc"
