// The result reports of the bulk operations, read back by Python's csv
// module: every value stays one field (commas, quotes and line breaks in a
// switch's name included), formulas are defused, the encoding is the
// locale's with no byte-order mark and no CR, and a save never overwrites an
// earlier report or fails silently.

#include "private_home.h"
#include "result_report.h"
#include "tzn_standard_c_lib.h"

#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

namespace {

// Reads a CSV file with Python's csv module after a strict decode in the
// given codec; prints {"bom": bool, "cr": bool, "rows": [[...], ...]} or
// fails when the bytes do not decode.
const char kReader[] = R"(
import csv, io, json, sys
data = open(sys.argv[1], "rb").read()
text = data.decode(sys.argv[2], "strict")
rows = list(csv.reader(io.StringIO(text, newline="")))
print(json.dumps({"bom": data.startswith(b"\xef\xbb\xbf"), "cr": b"\r" in data, "rows": rows}))
)";

// Builds one report line whose fields each carry a CSV hazard: a comma in the firmware file, a
// quoted formula in the new revision, and a leading plus or at sign in the config names. The
// result and the name come from the caller, so each line can add its own.
StResultDetail Detail(const QString &result, const QString &name)
{
    StResultDetail d;
    d.result = result;
    d.route = QStringLiteral("1-2");
    d.modelName = QStringLiteral("GRV9768-10KZ");
    d.deviceName = name;
    d.fwFile = QStringLiteral("/tmp/fw,1.bin");
    d.fwFileRevision = QStringLiteral("Rev.2.01.05");
    // A lone hyphen has to come back unchanged, while the name "-edge" is expected as "'-edge": a
    // leading hyphen alone does not decide the apostrophe.
    d.revisionBefore = QStringLiteral("-");
    d.revisionAfter = QStringLiteral("=HYPERLINK(\"x\")");
    d.configFile = QStringLiteral("+a.conf");
    d.exportedConfig = QStringLiteral("@b.conf");
    return d;
}

// The one data set behind the reports of all kinds. Counts are text and agree with the details: 2
// targets, 1 completed and 1 failed. Changing a value here means changing the expected rows in
// readBack_data() and readBack() as well.
StResultSummary Summary()
{
    StResultSummary s;
    s.startTime = QStringLiteral("2026/12/17 10:00:00");
    s.targetCount = QStringLiteral("2");
    s.endTime = QStringLiteral("2026/12/17 10:05:00");
    s.completedCount = QStringLiteral("1");
    s.abortedCount = QStringLiteral("0");
    s.transferOnlyCount = QStringLiteral("0");
    s.failedCount = QStringLiteral("1");
    s.notExecutedCount = QStringLiteral("0");
    // The first line puts a comma, quotes and a line break in the name, the second a line break in
    // the result, so quoting is tried in two different columns.
    s.details << Detail(QStringLiteral("完了"), QStringLiteral("core, \"east\"\nrack 2"))
              << Detail(QStringLiteral("失敗\n(アプリケーションエラー(12))"), QStringLiteral("-edge"));
    return s;
}

// An expected CSV record in the shape the reader returns: an array of strings, where an empty
// string stands for an empty field.
QJsonArray Row(std::initializer_list<QString> fields)
{
    QJsonArray row;
    for (const QString &f : fields)
        row.append(f);
    return row;
}

} // namespace

// Two approaches are combined: readBack() writes to a path of its own and parses the file with
// Python, while the later tests check the text builders, the saving under the kind's folder and
// the failure outcomes.
class TestResultReport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void readBack_data();
    void readBack();
    void otherKindIsEmpty();
    void savesKeepEachOther();
    void unwritableFolderIsReported();

private:
    QJsonObject ReadCsv(const QString &path);
    // Holds the private home and the reports of readBack(), and deletes them with the test object.
    QTemporaryDir m_dir;
};

void TestResultReport::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(UsePrivateHome(m_dir.filePath(QStringLiteral("home"))));
}

// Returns the parsed file, or an empty object when Python does not start, takes over 30 seconds or
// exits with an error, such as a failed strict decode. Callers must therefore look for "rows"
// before trusting other values.
QJsonObject TestResultReport::ReadCsv(const QString &path)
{
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(kReader), path,
                                             QString::fromLatin1(QTextCodec::codecForLocale()->name())});
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        qWarning() << python.readAllStandardError();
        return QJsonObject();
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// The kind is also the index into the titles in readBack(). The firmware summary has five rows;
// the two CONFIG summaries leave out the transfer-only and not-executed counts.
void TestResultReport::readBack_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QJsonArray>("summaryRows");
    QTest::addColumn<QJsonArray>("tableRows");

    const QString name = QStringLiteral("core, \"east\"\nrack 2");
    const QString fail = QStringLiteral("失敗\n(アプリケーションエラー(12))");
    const QString formula = QStringLiteral("'=HYPERLINK(\"x\")");
    QJsonArray fwSummary{Row({"完了", "1"}), Row({"転送のみ完了", "0"}), Row({"失敗", "1"}), Row({"未実施", "0"}),
                         Row({"中断", "0"})};
    QJsonArray cfgSummary{Row({"完了", "1"}), Row({"失敗", "1"}), Row({"中断", "0"})};
    // The header and the data lines both end in a comma, which the csv module reads as a ninth,
    // empty field.
    QTest::newRow("firmware update")
        << 0 << fwSummary
        << QJsonArray{Row({"実行結果", "経路", "機種名", "機器名または機器ラベル", "更新に使用したファイル",
                           "ファイルのリビジョン", "更新前のファームウェアリビジョン", "更新後のファームウェアリビジョン", ""}),
                      Row({"完了", "1-2", "GRV9768-10KZ", name, "/tmp/fw,1.bin", "Rev.2.01.05", "-", formula, ""}),
                      Row({fail, "1-2", "GRV9768-10KZ", "'-edge", "/tmp/fw,1.bin", "Rev.2.01.05", "-", formula, ""})};
    // Here only the data lines end in a comma, so the header has five fields and each data row
    // six.
    QTest::newRow("CONFIG import")
        << 1 << cfgSummary
        << QJsonArray{Row({"実行結果", "経路", "機種名", "機器名または機器ラベル", "インポートしたCONFIGファイル"}),
                      Row({"完了", "1-2", "GRV9768-10KZ", name, "'+a.conf", ""}),
                      Row({fail, "1-2", "GRV9768-10KZ", "'-edge", "'+a.conf", ""})};
    QTest::newRow("CONFIG export")
        << 2 << cfgSummary
        << QJsonArray{Row({"実行結果", "経路", "機種名", "機器名または機器ラベル", "エクスポートされたCONFIGのファイル名"}),
                      Row({"完了", "1-2", "GRV9768-10KZ", name, "'@b.conf", ""}),
                      Row({fail, "1-2", "GRV9768-10KZ", "'-edge", "'@b.conf", ""})};
}

void TestResultReport::readBack()
{
    QFETCH(int, kind);
    QFETCH(QJsonArray, summaryRows);
    QFETCH(QJsonArray, tableRows);

    const QString path = m_dir.filePath(QStringLiteral("report_%1.csv").arg(kind));
    const StResultReportOutcome outcome = WriteResultReport(kind, path, nullptr, Summary());
    QVERIFY2(outcome.written, qPrintable(outcome.error));
    QCOMPARE(outcome.path, path);

    const QJsonObject read = ReadCsv(path);
    // Must come before the next two checks: on an empty object both flags would read as false and
    // pass.
    QVERIFY(read.contains(QStringLiteral("rows")));
    QCOMPARE(read.value(QStringLiteral("bom")).toBool(), false);
    QCOMPARE(read.value(QStringLiteral("cr")).toBool(), false);
    const QJsonArray rows = read.value(QStringLiteral("rows")).toArray();

    const QStringList titles{QStringLiteral("ファームウェア更新の実行結果"), QStringLiteral("CONFIGインポートの実行結果"),
                             QStringLiteral("CONFIGエクスポートの実行結果")};
    // The expected records after the product line. The "-----" separators stay without an
    // apostrophe although they begin with a hyphen.
    QJsonArray want{Row({titles.at(kind)}), Row({"-----"}), Row({"[サマリー]"}), Row({"実行台数", "2"}),
                    Row({"開始日時", "2026/12/17 10:00:00"}), Row({"完了日時", "2026/12/17 10:05:00"}),
                    Row({"-----"}), Row({"結果", "台数"})};
    for (const QJsonValue &row : summaryRows)
        want.append(row);
    want.append(Row({"-----"}));
    want.append(Row({"[実行結果の詳細]"}));
    for (const QJsonValue &row : tableRows)
        want.append(row);

    // The product line is checked apart, by its beginning only, and is not part of the expected
    // list. That is why the indexes below are shifted by one: for firmware, 18 expected rows
    // against 19 read.
    QVERIFY(!rows.isEmpty());
    const QJsonArray product = rows.first().toArray();
    QCOMPARE(product.size(), 1);
    QVERIFY(product.first().toString().startsWith(QStringLiteral("Ostrel Quorvane ")));
    QCOMPARE(rows.size(), want.size() + 1);
    // The size check above keeps i + 1 in range. Comparing the JSON text also catches a missing or
    // extra empty field at the end of a row.
    for (int i = 0; i < want.size(); ++i)
        QCOMPARE(QJsonDocument(rows.at(i + 1).toArray()).toJson(QJsonDocument::Compact),
                 QJsonDocument(want.at(i).toArray()).toJson(QJsonDocument::Compact));
}

// Tries the kinds just outside 0 to 2, which must give empty text instead of another kind's
// report.
void TestResultReport::otherKindIsEmpty()
{
    QVERIFY(CreateResultHeaderText(3, Summary()).isEmpty());
    QVERIFY(CreateResultCsvText(3, Summary()).isEmpty());
    QVERIFY(GetResultFolderName(-1).isEmpty());
    QCOMPARE(GetResultFileNamePattern(2), QStringLiteral("cfg_export_%1.csv"));
    // A firmware report without lines ends with its column header.
    StResultSummary empty = Summary();
    empty.details.clear();
    QVERIFY(CreateFwupResultCsvText(empty).endsWith(QStringLiteral("更新後のファームウェアリビジョン,\n")));
}

void TestResultReport::savesKeepEachOther()
{
    // Reports saved in quick succession (mostly within one second) keep each
    // other: each save has a file of its own.
    QStringList paths;
    // The target count 0, 1 or 2 marks each report. The files are read only after the last save,
    // so an overwritten one would show the wrong number.
    for (int i = 0; i < 3; ++i) {
        StResultSummary summary = Summary();
        summary.targetCount = QString::number(i);
        const StResultReportOutcome outcome = SaveResultReport(RESULT_KIND_FWUP, nullptr, summary);
        QVERIFY2(outcome.written, qPrintable(outcome.error));
        QVERIFY(outcome.path.startsWith(GetFolderPath(4) + QStringLiteral("/revup/revup_")));
        paths << outcome.path;
    }
    QCOMPARE(QSet<QString>(paths.begin(), paths.end()).size(), 3);
    for (int i = 0; i < 3; ++i) {
        QFile file(paths.at(i));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The bytes are compared as UTF-8, so this needs a locale whose codec is UTF-8.
        QVERIFY(file.readAll().contains(QStringLiteral("実行台数,%1\n").arg(i).toUtf8()));
    }
}

void TestResultReport::unwritableFolderIsReported()
{
    // A file where the kind's folder belongs: the folder cannot be made (the
    // tests run as root, for whom a read-only folder is no obstacle).
    const QString folder = GetFolderPath(4) + QStringLiteral("/cfg_import");
    // The parent must exist before the blocking file can be created, since opening a file makes no
    // folders.
    QVERIFY(QDir().mkpath(GetFolderPath(4)));
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const StResultReportOutcome saved = SaveResultReport(RESULT_KIND_CONFIG_IMPORT, nullptr, Summary());
    QVERIFY(!saved.written);
    QVERIFY(!saved.error.isEmpty());

    // The same obstacle for a caller-given path: its parent is a plain file, so the open fails and
    // must be reported too.
    const StResultReportOutcome written =
        WriteResultReport(RESULT_KIND_CONFIG_IMPORT, folder + QStringLiteral("/x.csv"), nullptr, Summary());
    QVERIFY(!written.written);
    QVERIFY(!written.error.isEmpty());
    // Clears the way for later saves of this kind, and also shows that the blocking file was still
    // there.
    QVERIFY(QFile::remove(folder));
}

TZN_TEST_MAIN(TestResultReport)
#include "tst_result_report.moc"
