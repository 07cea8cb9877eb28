// Escaping of the system's comma-separated files and the clean-up of texts.

#include "tzn_standard_c_lib.h"

#include <QtTest>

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
};

void TestCsvText::escape_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("comma") << "a,b" << "a\\,b";
    QTest::newRow("quotes") << "\"q\"" << "\\\"q\\\"";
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
    QTest::newRow("any character taken literally") << "\\n\\a" << "na";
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
    QTest::newRow("one quote") << "\"" << false << "\"";
    QTest::newRow("open only") << "\"abc" << false << "\"abc";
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
    QString text = QStringLiteral("a\tb\x7f") + QChar(0x1f) + QChar(0) + QStringLiteral("c");
    text += QString::fromUtf8("\xc2\x80日本");
    QCOMPARE(ReplaceControlCharWithSpace(text), QStringLiteral("a b   c") + QString::fromUtf8("\xc2\x80日本"));
}

QTEST_GUILESS_MAIN(TestCsvText)
#include "tst_csv_text.moc"
