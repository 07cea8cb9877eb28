// Escaping of the system's comma-separated files, the clean-up of texts, the
// decoding of texts that devices send and their display form.

#include "tzn_standard_c_lib.h"

#include "test_main.h"

#include <QtTest>

// Checks helpers that turn one text into another: escaping and its reverse, quote removal,
// replacing control characters, decoding device fields and preparing text for display. Most take a
// table of inputs and expected texts. Escaping and unescaping are first tested alone and then
// chained, since a text written to a file must come back unchanged. No state is shared, so the
// slots do not depend on their order.
class TestCsvText : public QObject
{
    Q_OBJECT
private slots:
    void escape_data();
    void escape();
    void unescape_data();
    void unescape();
    void roundTrip_data();
    void roundTrip();
    void doubleQuotes_data();
    void doubleQuotes();
    void controlChars();
    void deviceText_data();
    void deviceText();
    void displayText_data();
    void displayText();
};

void TestCsvText::escape_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("comma") << "a,b" << "a\\,b";
    QTest::newRow("quotes") << "\"q\"" << "\\\"q\\\"";
    // The backslash must be escaped too. Left as it is in c:\x, it would be taken for an escape
    // when read back, and the result would be c:x.
    QTest::newRow("backslash") << "c:\\x" << "c:\\\\x";
    QTest::newRow("plain") << QString::fromUtf8("スイッチ 1") << QString::fromUtf8("スイッチ 1");
    QTest::newRow("empty") << "" << "";
}

void TestCsvText::escape()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(AddEscapeChar(text), escaped);
}

void TestCsvText::unescape_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("plain");
    QTest::newRow("escaped comma") << "a\\,b" << "a,b";
    QTest::newRow("two backslashes give one") << "\\\\" << "\\";
    // There are no C-style escapes: a backslash followed by n gives the letter n, not a line
    // break.
    QTest::newRow("any character taken literally") << "\\n\\a" << "na";
    // A backslash at the very end has nothing to protect and disappears. AddEscapeChar does not
    // produce this from a single one, since it doubles it.
    QTest::newRow("backslash at the end dropped") << "abc\\" << "abc";
    QTest::newRow("lone backslash") << "\\" << "";
}

void TestCsvText::unescape()
{
    QFETCH(QString, text);
    QFETCH(QString, plain);
    QCOMPARE(RemoveEscapeChar(text), plain);
}

void TestCsvText::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("mixed") << "a\\,\"b\"\\\\,";
    QTest::newRow("trailing backslash") << "path\\";
    QTest::newRow("only separators") << ",,,\"\"\\\\";
    QTest::newRow("japanese") << QString::fromUtf8("ラベル,\"名前\"\\");
    QTest::newRow("control characters") << QStringLiteral("a\tb\r\n");
}

void TestCsvText::roundTrip()
{
    QFETCH(QString, text);
    QCOMPARE(RemoveEscapeChar(AddEscapeChar(text)), text);
}

void TestCsvText::doubleQuotes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QString>("result");
    QTest::newRow("quoted") << "\"abc\"" << true << "abc";
    QTest::newRow("empty quoted") << "\"\"" << true << "";
    // A single quote is the first and the last character at once. Without a minimum length of two
    // it would be removed twice.
    QTest::newRow("one quote") << "\"" << false << "\"";
    QTest::newRow("open only") << "\"abc" << false << "\"abc";
    // Just the outer pair goes; the text is changed in place, and the return value tells whether
    // it was.
    QTest::newRow("inner quotes kept") << "\"a\"b\"" << true << "a\"b";
    QTest::newRow("empty") << "" << false << "";
}

void TestCsvText::doubleQuotes()
{
    QFETCH(QString, text);
    QFETCH(bool, removed);
    QFETCH(QString, result);
    QCOMPARE(RemoveDoubleQuotes(text), removed);
    QCOMPARE(text, result);
}

void TestCsvText::controlChars()
{
    // One space replaces one character, without merging: the tab gives one space, and DEL, 0x1f
    // and NUL give three in a row. U+0080, a control character above ASCII, stays.
    QString text = QStringLiteral("a\tb\x7f") + QChar(0x1f) + QChar(0) + QStringLiteral("c");
    text += QString::fromUtf8("\xc2\x80日本");
    QCOMPARE(ReplaceControlCharWithSpace(text), QStringLiteral("a b   c") + QString::fromUtf8("\xc2\x80日本"));
}

void TestCsvText::deviceText_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("text");
    // A serial number with "é" and "日": one reading, UTF-8, wherever it
    // comes from (read as Latin-1 it would be "SN-Ã©æ\u0097¥").
    QTest::newRow("UTF-8 up to the zero") << QByteArray("SN-\xc3\xa9\xe6\x97\xa5\0junk", 14) << 14
                                          << QString::fromUtf8("SN-é日");
    // A field that is full has no zero of its own. The size of 4 has to stop the reading, although
    // the array goes on to f.
    QTest::newRow("no zero: ends at the field") << QByteArray("abcdef") << 4 << "abcd";
    // Size 3 leaves the first of the three bytes of a character. The stump becomes one replacement
    // character and the text before it survives.
    QTest::newRow("field cut inside a character") << QByteArray("ab\xe6\x97\xa5") << 3
                                                  << QStringLiteral("ab") + QChar(QChar::ReplacementCharacter);
    QTest::newRow("no UTF-8") << QByteArray("\xff") << 1 << QString(QChar(QChar::ReplacementCharacter));
    QTest::newRow("empty field") << QByteArray("\0abc", 4) << 4 << "";
    QTest::newRow("size 0") << QByteArray("abc") << 0 << "";
}

void TestCsvText::deviceText()
{
    QFETCH(QByteArray, field);
    QFETCH(int, size);
    QFETCH(QString, text);
    QCOMPARE(ConvertDeviceTextToString(field.constData(), size), text);
    // The overload without a size takes the array's own length, so cutting the field first must
    // give the same text.
    QCOMPARE(ConvertDeviceTextToString(field.left(size)), text);
}

void TestCsvText::displayText_data()
{
    const QChar bad(QChar::ReplacementCharacter);
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain and Japanese kept") << QString::fromUtf8("core-stack 日本 é") << QString::fromUtf8("core-stack 日本 é");
    // arg() fills all three places marked %1. Characters are replaced one for one, so the text
    // keeps its length.
    QTest::newRow("line break and tab") << "a\nb\tc\r" << QStringLiteral("a%1b%1c%1").arg(bad);
    QTest::newRow("NUL, unit separator, DEL")
        << QString(QChar(0)) + QChar(0x1f) + QChar(0x7f) << QString(3, bad);
    QTest::newRow("C1 control kept") << QString(QChar(0x85)) << QString(QChar(0x85));
    // U+202E makes what follows display from right to left, so "gpj.exe" would appear as "exe.jpg"
    // and hide the real ending.
    QTest::newRow("right-to-left override") << QStringLiteral("sw") + QChar(0x202E) + QStringLiteral("gpj.exe")
                                            << QStringLiteral("sw") + bad + QStringLiteral("gpj.exe");
    // The values lie on both sides of each limit: 202A to 202E and 2066 to 2069 are replaced,
    // while the neighbours 2029, 202F, 2065 and 206A stay. A limit wrong by one would show here.
    QString edges;
    for (ushort u : {0x2029, 0x202A, 0x202E, 0x202F, 0x2065, 0x2066, 0x2069, 0x206A})
        edges += QChar(u);
    QTest::newRow("edges of the bidirectional ranges")
        << edges << QString(QChar(0x2029)) + QString(2, bad) + QChar(0x202F) + QChar(0x2065) + QString(2, bad) + QChar(0x206A);
}

void TestCsvText::displayText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(ConvertToDisplayText(text), shown);
}

TZN_TEST_GUILESS_MAIN(TestCsvText)
#include "tst_csv_text.moc"
