// Bounded formatting: the C library's snprintf judges every conversion, the
// count-writing conversion is refused, and output never passes the buffer.

#include "aud_format.h"

#include "test_main.h"

#include <QtTest>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// A guarded buffer: bytes past the room given must stay untouched.
struct Guarded {
    char bytes[96];
    Guarded() { memset(bytes, 0x5a, sizeof bytes); }
    bool tailIntact(size_t from) const
    {
        for (size_t i = from; i < sizeof bytes; ++i)
            if (bytes[i] != 0x5a)
                return false;
        return true;
    }
};

// The library's entry without the compiler's format check, for the forms
// that the check rightly rejects in ordinary code.
int formatUnchecked(char *buf, size_t size, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = aud_vformat(buf, size, fmt, ap);
    va_end(ap);
    return n;
}

} // namespace

class TestAudFormat : public QObject
{
    Q_OBJECT

private slots:
    void matchesSnprintf();
    void truncates_data();
    void truncates();
    void countConversionIsText();
    void incompleteConversions_data();
    void incompleteConversions();
    void windowsLengths();
    void hugeWidthFails();
    void allocating();
};

void TestAudFormat::matchesSnprintf()
{
    char ours[256], theirs[256];
    int a, b;
    const void *ptr = &a;
#define SAME(...)                                                             \
    do {                                                                      \
        a = aud_format_bounded(ours, sizeof ours, __VA_ARGS__);               \
        b = snprintf(theirs, sizeof theirs, __VA_ARGS__);                     \
        QCOMPARE(a, b);                                                       \
        QCOMPARE(QByteArray(ours), QByteArray(theirs));                       \
    } while (0)
    SAME("plain text");
    SAME("%d|%i|%5d|%-5d|%05d|%+d|% d", -42, 7, 3, 3, -3, 9, 9);
    SAME("%u %o %x %X %#x %#o", 4000000000u, 8u, 255u, 255u, 255u, 8u);
    SAME("%hhd %hd %ld %lld %jd %zd %td", 300, 70000, -5L, -(1LL << 40), intmax_t(-1), ssize_t(-2), ptrdiff_t(3));
    SAME("%hhu %hu %lu %llu %zu %ju", 300, 70000, 5UL, ~0ULL, size_t(77), uintmax_t(9));
    SAME("%f %.2f %e %E %g %G %a", 3.14159, 2.005, 12345.678, 0.000123, 1e20, 1e-5, 1.5);
    SAME("%10.3f|%-10.1e|%Lf", -2.5, 6.0, 1.25L);
    SAME("%c%c%5c", 'a', 'b', 'z');
    SAME("%s|%10s|%-10s|%.3s|%10.2s", "abc", "right", "left", "truncate", "xy");
    SAME("%p", ptr);
    SAME("%*d|%-*d|%.*f|%*.*s", 6, 42, 6, 42, 2, 3.14159, 8, 3, "abcdef");
    // A negative width from '*' justifies left; a negative precision is none.
    SAME("%*d|%.*f", -6, 42, -1, 2.5);
    SAME("100%% and %%d");
    SAME("%ls", L"wide");
    SAME("tab\\tquote\\\"");
#undef SAME
}

void TestAudFormat::truncates_data()
{
    QTest::addColumn<int>("room");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("5 bytes") << 5 << QByteArray("1234");
    QTest::newRow("1 byte") << 1 << QByteArray("");
    QTest::newRow("exact") << 7 << QByteArray("123456");
    QTest::newRow("one short") << 6 << QByteArray("12345");
}

void TestAudFormat::truncates()
{
    QFETCH(int, room);
    QFETCH(QByteArray, stored);
    Guarded g;
    QCOMPARE(aud_format_bounded(g.bytes, size_t(room), "%d", 123456), 6);
    QCOMPARE(QByteArray(g.bytes), stored);
    QVERIFY(g.tailIntact(size_t(room)));

    // Text after the cut and later conversions are counted, not written.
    Guarded h;
    QCOMPARE(aud_format_bounded(h.bytes, size_t(room), "%d-%s-tail", 123456, "xyz"), 15);
    QVERIFY(h.tailIntact(size_t(room)));
    QCOMPARE(QByteArray(h.bytes), QByteArray("123456-xyz-tail").left(room - 1));
}

void TestAudFormat::countConversionIsText()
{
    // %n would write through its argument; it is copied as text and takes no
    // argument, so the next conversion still gets the next value.
    int count = -7;
    char buf[64];
    int n = formatUnchecked(buf, sizeof buf, "ab%ncd %d %5n|%hhn", 42);
    QCOMPARE(QByteArray(buf), QByteArray("ab%ncd 42 %5n|%hhn"));
    QCOMPARE(n, 18);
    QCOMPARE(count, -7);
}

void TestAudFormat::incompleteConversions_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QByteArray>("out");
    QTest::newRow("trailing percent") << QByteArray("50%") << QByteArray("50%");
    QTest::newRow("trailing flags") << QByteArray("x%-08") << QByteArray("x%-08");
    QTest::newRow("unknown letter") << QByteArray("%y%k") << QByteArray("%y%k");
    QTest::newRow("over-long conversion") << QByteArray("%0000000000000000000000000000000000d") << QByteArray("%0000000000000000000000000000000000d");
    QTest::newRow("star without letter") << QByteArray("%*") << QByteArray("%*");
}

void TestAudFormat::incompleteConversions()
{
    QFETCH(QByteArray, format);
    QFETCH(QByteArray, out);
    char buf[64];
    // No argument is passed: none may be read.
    QCOMPARE(aud_format_bounded(buf, sizeof buf, format.constData()), out.size());
    QCOMPARE(QByteArray(buf), out);
}

void TestAudFormat::windowsLengths()
{
    char buf[64];
    formatUnchecked(buf, sizeof buf, "%I64d %I64u %I32d %Id %ws", -(1LL << 40), 1ULL << 63, 5, size_t(6), L"w");
    QCOMPARE(QByteArray(buf), QByteArray("-1099511627776 9223372036854775808 5 6 w"));
}

void TestAudFormat::hugeWidthFails()
{
    char buf[16];
    // A width the C library cannot represent makes the whole call fail, with
    // the buffer still terminated inside its room.
    QCOMPARE(aud_format_bounded(buf, sizeof buf, "%2147483647d%2147483647d", 1, 2), -1);
    QVERIFY(memchr(buf, '\0', sizeof buf));
    QCOMPARE(aud_format_bounded(buf, sizeof buf, "%.*d", 100000, 1), -1);
    // A width up to the limit is measured, and only the room is written.
    Guarded g;
    QCOMPARE(aud_format_bounded(g.bytes, 8, "%16384d", 1), 16384);
    QVERIFY(g.tailIntact(8));
    // A long string precision only limits; it pads nothing.
    QCOMPARE(aud_format_bounded(buf, sizeof buf, "%.*s", 1 << 30, "abc"), 3);
    QCOMPARE(aud_format_bounded(nullptr, 0, "%s-%d", "abc", 12), 6);
}

static int callVasprintf(char **out, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = aud_vasprintf(out, fmt, ap);
    va_end(ap);
    return n;
}

void TestAudFormat::allocating()
{
    char *s = nullptr;
    QByteArray big(5000, 'q');
    QCOMPARE(callVasprintf(&s, "[%s]%d", big.constData(), 9), 5003);
    QVERIFY(s);
    QCOMPARE(QByteArray(s), "[" + big + "]9");
    free(s);
    QCOMPARE(callVasprintf(nullptr, "x"), -1);
    s = reinterpret_cast<char *>(1);
    QCOMPARE(callVasprintf(&s, "%2147483647d%2147483647d", 1, 2), -1);
    QVERIFY(!s);
}

TZN_TEST_GUILESS_MAIN(TestAudFormat)
#include "tst_aud_format.moc"
