// The library's result codes: the errno table, the names and texts, the
// readable form, and the system's own message texts.

#include "aud_error.h"

#include "test_main.h"

#include <QtTest>

#include <cerrno>
#include <cstring>

// Pins down the result codes through tables of expected values: errno numbers to codes, codes to
// names and texts, and the readable form built from both. The codes are written as plain numbers
// in the name and format tables, so renumbering one shows up as a failure. Bounds are tested
// beside the tables, with codes outside the range and a buffer too small for its text. The
// system's own messages are compared with strerror.
class TestAudErrors : public QObject
{
    Q_OBJECT

private slots:
    void fromSystem_data();
    void fromSystem();
    void namesAndTexts_data();
    void namesAndTexts();
    void everyCodeHasUniqueName();
    void format_data();
    void format();
    void formatIsBounded();
    void systemText();
};

void TestAudErrors::fromSystem_data()
{
    QTest::addColumn<int>("sys");
    QTest::addColumn<int>("code");
    QTest::newRow("0") << 0 << int(AUD_SUCCESS);
    // The clients' read loops stop on TIMEDOUT: would-block and the
    // receive time-out must both give it.
    QTest::newRow("EAGAIN") << EAGAIN << int(AUD_ERR_TIMEDOUT);
    // On Linux this is the same number as EAGAIN; the row covers platforms where the two differ.
    QTest::newRow("EWOULDBLOCK") << EWOULDBLOCK << int(AUD_ERR_TIMEDOUT);
    QTest::newRow("ETIMEDOUT") << ETIMEDOUT << int(AUD_ERR_TIMEDOUT);
    // A connected UDP socket whose peer port is closed.
    QTest::newRow("ECONNREFUSED") << ECONNREFUSED << int(AUD_ERR_CONNRESET);
    QTest::newRow("ECONNRESET") << ECONNRESET << int(AUD_ERR_CONNRESET);
    QTest::newRow("EINTR") << EINTR << int(AUD_ERR_INTERRUPTED);
    QTest::newRow("EINVAL") << EINVAL << int(AUD_ERR_INVALIDPARAMETER);
    QTest::newRow("ENOMEM") << ENOMEM << int(AUD_ERR_NOMEMORY);
    // Several errno values share one code, here a bad descriptor and a non-socket, so the original
    // errno cannot be recovered from the result.
    QTest::newRow("EBADF") << EBADF << int(AUD_ERR_NOTSOCK);
    QTest::newRow("ENOTSOCK") << ENOTSOCK << int(AUD_ERR_NOTSOCK);
    QTest::newRow("EACCES") << EACCES << int(AUD_ERR_ACCES);
    // EPERM joins EACCES: callers see one code for both kinds of refusal.
    QTest::newRow("EPERM") << EPERM << int(AUD_ERR_ACCES);
    QTest::newRow("EADDRINUSE") << EADDRINUSE << int(AUD_ERR_ADDRINUSE);
    QTest::newRow("EADDRNOTAVAIL") << EADDRNOTAVAIL << int(AUD_ERR_ADDRNOTAVAIL);
    QTest::newRow("EAFNOSUPPORT") << EAFNOSUPPORT << int(AUD_ERR_AFNOSUPPORT);
    QTest::newRow("EMSGSIZE") << EMSGSIZE << int(AUD_ERR_MSGSIZE);
    QTest::newRow("ENETUNREACH") << ENETUNREACH << int(AUD_ERR_NETUNREACH);
    QTest::newRow("EHOSTUNREACH") << EHOSTUNREACH << int(AUD_ERR_HOSTUNREACH);
    QTest::newRow("ENOBUFS") << ENOBUFS << int(AUD_ERR_NOBUFS);
    QTest::newRow("ENODEV") << ENODEV << int(AUD_ERR_NODEV);
    QTest::newRow("ENOPROTOOPT") << ENOPROTOOPT << int(AUD_ERR_NOPROTOOPT);
    QTest::newRow("ENOTCONN") << ENOTCONN << int(AUD_ERR_NOTCONN);
    QTest::newRow("EMFILE") << EMFILE << int(AUD_ERR_MFILE);
    QTest::newRow("ENOENT") << ENOENT << int(AUD_ERR_NOTFOUND);
    QTest::newRow("EOPNOTSUPP") << EOPNOTSUPP << int(AUD_ERR_NOTSUPPORTED);
    QTest::newRow("EPIPE") << EPIPE << int(AUD_ERR_SHUTDOWN);
    // The numbers of another system's socket errors are not errno values:
    // 10035 and 10054 mean nothing here, and no low-16-bit folding applies.
    QTest::newRow("10035") << 10035 << int(AUD_ERR_SYSTEM);
    // Masking with 0xffff would turn this back into ECONNRESET and wrongly give CONNRESET; the
    // whole number has to be compared.
    QTest::newRow("0x10000 + ECONNRESET") << (0x10000 + ECONNRESET) << int(AUD_ERR_SYSTEM);
    // A genuine errno without a code of its own falls back to SYSTEM, just as the foreign and
    // negative numbers do.
    QTest::newRow("EIO") << EIO << int(AUD_ERR_SYSTEM);
    QTest::newRow("-1") << -1 << int(AUD_ERR_SYSTEM);
}

void TestAudErrors::fromSystem()
{
    QFETCH(int, sys);
    QFETCH(int, code);
    QCOMPARE(int(aud_error_from_system(sys)), code);
}

void TestAudErrors::namesAndTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    // Names are expected without the prefix that the constants carry in C.
    QTest::newRow("0") << 0 << "SUCCESS" << "success";
    QTest::newRow("2") << 2 << "SYSTEM" << "system-specific error";
    QTest::newRow("3") << 3 << "INVALIDPARAMETER" << "invalid parameter";
    QTest::newRow("11") << 11 << "NOTFOUND" << "object or item not found";
    QTest::newRow("12") << 12 << "DNSSDFAIL" << "DNS-SD system failed";
    QTest::newRow("14") << 14 << "POLICY" << "administrative policy violation";
    // Spelled with one S, as in EACCES; correcting it would break the match.
    QTest::newRow("16") << 16 << "ACCES" << "access";
    QTest::newRow("29") << 29 << "ISCONN" << "socket already connected";
    QTest::newRow("41") << 41 << "NOTINITIALISED" << "not initialised";
    QTest::newRow("44") << 44 << "PROTOTYPE" << "wrong protocol type for socket";
    QTest::newRow("48") << 48 << "NOTRUNNING" << "not running";
}

void TestAudErrors::namesAndTexts()
{
    QFETCH(int, code);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QCOMPARE(QString::fromLatin1(aud_error_get_name(code)), name);
    QCOMPARE(QString::fromLatin1(aud_error_get_description(code)), text);
}

void TestAudErrors::everyCodeHasUniqueName()
{
    QSet<QString> names;
    // Codes run from 0 to 48, which makes 49. A set drops duplicates, so a size of 49 proves the
    // names unique. Adding a code means raising this limit, the size, and the first out-of-range
    // check below.
    for (int c = 0; c <= 48; ++c) {
        // Checked before the conversion below, with the code as the message, so that a gap in the
        // table names itself.
        QVERIFY2(aud_error_get_name(c) && aud_error_get_description(c), qPrintable(QString::number(c)));
        names.insert(QString::fromLatin1(aud_error_get_name(c)));
    }
    QCOMPARE(names.size(), 49);
    // Outside the table the answer is null, not a placeholder, so callers must check before
    // printing.
    QVERIFY(!aud_error_get_name(49));
    QVERIFY(!aud_error_get_description(-1));
    // 256 cut down to one byte would be 0 and answer "SUCCESS"; the full value has to be
    // range-checked.
    QVERIFY(!aud_error_get_name(256));
}

void TestAudErrors::format_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // Success is the bare text, without a number or name.
    QTest::newRow("success") << 0 << "success";
    // The usual shape is text, then the code as four hex digits with its name; 48 in the next row
    // therefore reads 0x0030.
    QTest::newRow("invalid parameter") << 3 << "invalid parameter: (0x0003=INVALIDPARAMETER)";
    QTest::newRow("not running") << 48 << "not running: (0x0030=NOTRUNNING)";
    // Code 2 has a shape of its own: a prefix in front and no name after the number.
    QTest::newRow("system") << 2 << "System error: system-specific error: (0x0002)";
    // For an unknown code the missing text and name both appear as a literal "(null)", so
    // formatting stays usable where the lookups return null.
    QTest::newRow("unknown") << 0x100 << "(null): (0x0100=(null))";
}

void TestAudErrors::format()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    char buf[AUD_ERROR_FORMAT_SIZE];
    // Filled with non-zero bytes so that a missing terminator would show up in the comparison.
    memset(buf, 'x', sizeof buf);
    // The buffer itself is returned, which lets a caller format inside another call's argument
    // list.
    QCOMPARE(aud_error_format(code, buf, sizeof buf), buf);
    QCOMPARE(QString::fromLatin1(buf), text);
}

void TestAudErrors::formatIsBounded()
{
    char buf[12];
    memset(buf, 'x', sizeof buf);
    // Told of 8 bytes although 12 exist: seven characters and the terminator fit, giving
    // "invalid". Byte 8 is the first one past the limit and must keep its 'x'.
    aud_error_format(AUD_ERR_INVALIDPARAMETER, buf, 8);
    QCOMPARE(QByteArray(buf), QByteArray("invalid"));
    QCOMPARE(buf[8], 'x');
}

void TestAudErrors::systemText()
{
    // Zero yields no text at all, where strerror would give a success message. QByteArray makes a
    // null pointer empty too, so either answer passes.
    QCOMPARE(QByteArray(aud_system_error_text(0)), QByteArray());
    // Compared with strerror and not a fixed text, since the wording belongs to the C library.
    QCOMPARE(QByteArray(aud_system_error_text(ECONNREFUSED)), QByteArray(strerror(ECONNREFUSED)));
    // A number that is no errno must still give something printable.
    QVERIFY(!QByteArray(aud_system_error_text(123456)).isEmpty());
}

TZN_TEST_GUILESS_MAIN(TestAudErrors)
#include "tst_aud_errors.moc"
