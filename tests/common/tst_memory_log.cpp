// The checked memory helpers, the folders and the two logging helpers.

#include "tzn_standard_c_lib.h"

#include "test_main.h"

#include <QtTest>

#include <cstring>

namespace {
// The first of the two lines that every misuse writes, naming this file.
QRegularExpression IllegalAccessLine()
{
    // The path in the message must end in this file's name, because the helpers are called through
    // macros that report the place of the call. The line number is left open, so edits above a
    // call do not break the pattern.
    return QRegularExpression(QStringLiteral(
        "^\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} !!!!!! Illegal memory access\\. !!!!!! "
        "call common\\\\tzn_standard_c_lib from .*tst_memory_log\\.cpp:L\\d+$"));
}

QRegularExpression ErrorLine(const QString &text)
{
    // The two leading words are the date and the time. The text is escaped because a dot in it, as
    // in "_DstSize. _DstSize", would otherwise match any character.
    return QRegularExpression(QStringLiteral("^\\S+ \\S+ ") + QRegularExpression::escape(text) + QLatin1Char('$'));
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives a text that no test expects, so it cannot pass for an
    // empty file. The bytes are returned undecoded, which keeps a byte order mark visible to the
    // comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}
} // namespace

class TestMemoryLog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void memcpyMisuse_data();
    void memcpyMisuse();
    void memcpyCopies();
    void memsetMisuse_data();
    void memsetMisuse();
    void folders_data();
    void folders();
    void debugLineFormat();
    void logFileOneByteOrderMark();
    void logFileKeepsExistingText();
    void logFileFolderBlocked();

private:
    QTemporaryDir m_dataHome;
};

// The variable and the two names must be set before GetFolderPath() is first used. Qt builds the
// data folder from them as data home, organisation, application, and folders_data() expects just
// that path. It also keeps the log files out of the user's own data folder.
void TestMemoryLog::initTestCase()
{
    QVERIFY(m_dataHome.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome.path()));
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
}

void TestMemoryLog::memcpyMisuse_data()
{
    QTest::addColumn<bool>("dstSet");
    QTest::addColumn<bool>("srcSet");
    QTest::addColumn<int>("dstSize");
    QTest::addColumn<int>("copySize");
    QTest::addColumn<QString>("error");
    QTest::newRow("copy larger than destination")
        << true << true << 4 << 8 << "_CopySize is greater than _DstSize. _DstSize : 4 _CopySize : 8";
    // Both sizes are 0 here, but the destination is the one reported, so it is checked before the
    // copy size.
    QTest::newRow("destination size 0") << true << true << 0 << 0 << "_DstSize:0";
    QTest::newRow("copy size 0") << true << true << 8 << 0 << "_CopySize:0";
    // When the destination is missing, the start of the source is shown, limited by the copy size:
    // 5 of the 8 bytes give "abcde". Without a source the line ends after the blank, as the two
    // rows below expect.
    QTest::newRow("no destination") << false << true << 8 << 5 << "_Dst:NULL _Src:Not NULL abcde";
    QTest::newRow("no source") << true << false << 8 << 4 << "_Dst:Not NULL _Src:NULL ";
    QTest::newRow("neither") << false << false << 8 << 4 << "_Dst:NULL _Src:NULL ";
}

void TestMemoryLog::memcpyMisuse()
{
    QFETCH(bool, dstSet);
    QFETCH(bool, srcSet);
    QFETCH(int, dstSize);
    QFETCH(int, copySize);
    QFETCH(QString, error);

    char dst[16];
    // A known fill proves that a refused call writes nothing. The buffer has 16 bytes, more than
    // any size in the rows, so a wrong write of up to 16 bytes would be seen below and not damage
    // the stack.
    std::memset(dst, 0x55, sizeof dst);
    // Not NUL-terminated: the leading bytes shown must stop at the copy size.
    const char src[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    // Both lines have to be announced before the call. Qt Test fails the row if an announced
    // message does not come, so this checks the log and does not just silence it.
    QTest::ignoreMessage(QtDebugMsg, IllegalAccessLine());
    QTest::ignoreMessage(QtDebugMsg, ErrorLine(error));
    QCOMPARE(TZN_MEMCPY(dstSet ? dst : nullptr, static_cast<size_t>(dstSize), srcSet ? src : nullptr,
                        static_cast<size_t>(copySize)),
             -1);
    QCOMPARE(QByteArray(dst, sizeof dst), QByteArray(sizeof dst, '\x55'));
}

void TestMemoryLog::memcpyCopies()
{
    char dst[8] = {};
    // A copy that fills the destination exactly is allowed; one byte more would be refused.
    QCOMPARE(TZN_MEMCPY(dst, sizeof dst, "abcdefgh", 8), 0);
    QCOMPARE(QByteArray(dst, 8), QByteArray("abcdefgh"));
    // Two bytes are written and the other six keep their old values, so no terminator or padding
    // is added.
    QCOMPARE(TZN_MEMCPY(dst, sizeof dst, "xy", 2), 0);
    QCOMPARE(QByteArray(dst, 8), QByteArray("xycdefgh"));
}

void TestMemoryLog::memsetMisuse_data()
{
    QTest::addColumn<bool>("dstSet");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("error");
    QTest::newRow("no destination") << false << 4 << "_Dst:NULL";
    QTest::newRow("size 0") << true << 0 << "_DstSize:0";
}

void TestMemoryLog::memsetMisuse()
{
    QFETCH(bool, dstSet);
    QFETCH(int, size);
    QFETCH(QString, error);
    char dst[4] = {1, 2, 3, 4};
    QTest::ignoreMessage(QtDebugMsg, IllegalAccessLine());
    QTest::ignoreMessage(QtDebugMsg, ErrorLine(error));
    // Misuse is reported with a null pointer here, not with the -1 of the copy helper. On success
    // the destination itself comes back, as the call further down shows.
    QCOMPARE(TZN_MEMSET(dstSet ? dst : nullptr, 0, static_cast<size_t>(size)), nullptr);
    QCOMPARE(QByteArray(dst, 4), QByteArray("\x01\x02\x03\x04", 4));

    // Three of the four bytes are set, so the last one must still be 4. This runs after each
    // misuse row and shows that a refused call leaves the buffer usable.
    QCOMPARE(TZN_MEMSET(dst, 0x7e, 3), static_cast<void *>(dst));
    QCOMPARE(QByteArray(dst, 4), QByteArray("\x7e\x7e\x7e\x04", 4));
}

void TestMemoryLog::folders_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("path");
    // The temporary folder has a new name in each run, so the expected path is put together here
    // and not written out.
    const QString data = m_dataHome.path() + QStringLiteral("/Ostrel/Quorvane");
    QTest::newRow("application") << 0 << QCoreApplication::applicationDirPath();
    QTest::newRow("data") << 1 << data;
    QTest::newRow("log") << 3 << data + QStringLiteral("/log");
    QTest::newRow("result") << 4 << data + QStringLiteral("/result");
    // A kind outside the known numbers gives an empty path, below the range as well as above it.
    QTest::newRow("unknown kind") << 5 << QString();
    QTest::newRow("negative kind") << -1 << QString();
}

void TestMemoryLog::folders()
{
    QFETCH(int, kind);
    QFETCH(QString, path);
    QCOMPARE(GetFolderPath(kind), path);
    // Kind 2 has no row with an exact path; this test asks only that it is not empty.
    QVERIFY(!GetFolderPath(2).isEmpty());
}

void TestMemoryLog::debugLineFormat()
{
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QString::fromUtf8(
        "^\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} 起動 %1$")));
    // The text contains a place holder on purpose. It must reach the log unchanged, so the helper
    // may not treat a message as a format.
    OutputDebugLog(QString::fromUtf8("起動 %1"));

    // The operation text is taken as it is, even when it holds "%1".
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral(
        "^\\S+ \\S+ \\[ERR\\]\\[debugLineFormat\\]\\[\\d+\\] Get %1 Failed\\. \\(code:0x5000000A\\)$")));
    // The macro adds the calling function and the line, and prints the code as eight upper-case
    // hexadecimal digits. The -1 below therefore shows as 0xFFFFFFFF.
    TZN_LOG_ERR(QStringLiteral("Get %1"), 0x5000000A);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral(
        "\\[ERR\\]\\[debugLineFormat\\]\\[\\d+\\] Send Failed\\. \\(code:0xFFFFFFFF\\)$")));
    TZN_LOG_ERR("Send", -1);
}

void TestMemoryLog::logFileOneByteOrderMark()
{
    const QString file = GetFolderPath(3) + QStringLiteral("/revup/revup_1.txt");
    // Neither the file nor its revup folder has been made by this test, so the first call below
    // has to create both. A file left from before would get no mark and spoil the comparison.
    QVERIFY(!QFile::exists(file));
    QCOMPARE(OutputLogFile(QStringLiteral("revup/"), QStringLiteral("revup_1.txt"), QStringLiteral("first\n")), 0);
    QCOMPARE(OutputLogFile(QStringLiteral("revup/"), QStringLiteral("revup_1.txt"),
                           QString::fromUtf8("二行目\n")),
             0);
    // Two calls, one mark: it is written when the file is new and not again on the second call.
    // Both texts are stored as UTF-8.
    const QByteArray expected = QByteArray("\xEF\xBB\xBF") + "first\n" + QByteArray("二行目\n");
    QCOMPARE(ReadAll(file), expected);
}

void TestMemoryLog::logFileKeepsExistingText()
{
    const QString folder = GetFolderPath(3) + QStringLiteral("/cfg/");
    QVERIFY(QDir().mkpath(folder));

    // An existing empty file is still new: it gets the mark.
    QFile empty(folder + QStringLiteral("empty.txt"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QCOMPARE(OutputLogFile(QStringLiteral("cfg/"), QStringLiteral("empty.txt"), QStringLiteral("x")), 0);
    QCOMPARE(ReadAll(empty.fileName()), QByteArray("\xEF\xBB\xBFx"));

    // A file that already holds text is appended to, without a mark.
    QFile old(folder + QStringLiteral("old.txt"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("earlier\n");
    // Closing writes the buffered text to disk. Otherwise OutputLogFile() could find the file
    // still empty and treat it as new.
    old.close();
    QCOMPARE(OutputLogFile(QStringLiteral("cfg/"), QStringLiteral("old.txt"), QStringLiteral("later\n")), 0);
    QCOMPARE(ReadAll(old.fileName()), QByteArray("earlier\nlater\n"));
}

void TestMemoryLog::logFileFolderBlocked()
{
    // A plain file where the sub-folder should be: nothing can be written.
    QVERIFY(QDir().mkpath(GetFolderPath(3)));
    QFile blocker(GetFolderPath(3) + QStringLiteral("/blocked"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("mkpath Failed")));
    // The path needs a folder where a plain file stands, so creating the folder fails and the call
    // returns -1 without getting as far as opening x.txt.
    QCOMPARE(OutputLogFile(QStringLiteral("blocked/"), QStringLiteral("x.txt"), QStringLiteral("x")), -1);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("QFile::open Failed")));
    // With no sub-folder and "/" as the name, the path is the log folder itself. The folder step
    // succeeds this time and opening a folder for writing fails, which covers the other way to get
    // -1.
    QCOMPARE(OutputLogFile(QString(), QStringLiteral("/"), QStringLiteral("x")), -1);
}

TZN_TEST_GUILESS_MAIN(TestMemoryLog)
#include "tst_memory_log.moc"
