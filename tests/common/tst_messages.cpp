/*
 * Checks the catalogue of user messages against a full table of expected texts kept here as raw
 * text. ExpectedRows() parses that table, rows_data() makes a test case of each row, and Types()
 * leads from the type name in a row to the getter and the key for it. Fill() works out the
 * expected text on its own, so the catalogue's substitution is not checked against itself.
 * MessageLog catches the log lines, which are part of the expected result. It keeps them in static
 * storage that a new object clears, so two of them must not be alive at once.
 */
#include "string_resource_common.h"

#include "test_main.h"

#include <QRegularExpression>
#include <QTranslator>
#include <QtTest>

#include <functional>
#include <map>

namespace {

// Every row of the catalogue as the message tables give it:
// type | value | argument count | "text" (a backslash-n is a line break).
// eFileselectDialogFilterType rows hold the joined filters of each dialog type.
const char kRows[] = R"ROWS(
eTznRet | 0 | 0 | ""
eTznRet | 2 | 0 | ""
eTznRet | 3 | 0 | ""
eTznRet | 0x10000000 | 0 | ""
eTznRet | 0x10000001 | 0 | ""
eTznRet | 0x20000000 | 0 | ""
eTznRet | 0x20000001 | 0 | ""
eTznRet | 0x20000002 | 0 | ""
eTznRet | 0x20000003 | 0 | ""
eTznRet | 0x20000004 | 0 | ""
eTznRet | 0x20000005 | 0 | ""
eTznRet | 0x20000006 | 0 | ""
eTznRet | 0x20000007 | 0 | ""
eTznRet | 0x20000008 | 0 | ""
eTznRet | 0x30000000 | 0 | ""
eTznRet | 0x30000001 | 0 | ""
eTznRet | 0x30000002 | 0 | ""
eTznRet | 0x30000003 | 0 | ""
eTznRet | 0x30000004 | 0 | ""
eTznRet | 0x30000005 | 0 | ""
eTznRet | 0x40000000 | 0 | ""
eTznRet | 0x50000000 | 0 | ""
eTznRet | 0x50000001 | 0 | "ファイル送信エラー"
eTznRet | 0x50000002 | 0 | "タイムアウト"
eTznRet | 0x50000003 | 0 | "ファイル受信エラー"
eTznRet | 0x50000004 | 0 | "送信ファイルなし"
eTznRet | 0x50010001 | 0 | ""
eTznRet | 0x50010002 | 0 | ""
eTznRet | 0x50010003 | 0 | ""
eTznRet | 0x50030000 | 0 | ""
eTznRet | 0x50030001 | 0 | ""
eTznRet | 0x50040000 | 0 | ""
eTznRet | 0x50040001 | 0 | ""
eTznRet | 0x60000000 | 0 | ""
eTznRet | 0x60000001 | 0 | ""
eTznRet | 0x60000002 | 0 | ""
eTznRet | -1 | 0 | "ネットワークエラー"
eGeneralError | 0 | 1 | "アプリケーションエラー(%1)"
eGeneralError | 1 | 1 | "アプリケーションエラー(%1)"
eGeneralError | 2 | 1 | "アプリケーションエラー(%1)"
eGeneralError | 3 | 1 | "アプリケーションエラー(%1)"
eGeneralError | 4 | 1 | "アプリケーションエラー(%1)"
eGeneralError | 5 | 1 | "アプリケーションエラー(%1)"
eGeneralError | 7 | 1 | "アプリケーションエラー(%1)"
eGeneralError | 8 | 1 | "アプリケーションエラー(%1)"
eGeneralError | 9 | 1 | "アプリケーションエラー(%1)"
eGeneralError | 10 | 1 | "アプリケーションエラー(%1)"
eSwitchResult | 0 | 1 | "不明なエラー(%1)"
eSwitchResult | 1 | 0 | "他の処理を実行中"
eSwitchResult | 2 | 1 | "不明なエラー(%1)"
eSwitchResult | 3 | 0 | "不正なファイル"
eSwitchResult | 4 | 0 | "不正なファイル"
eSwitchResult | 5 | 0 | "不正なファイル"
eSwitchResult | 6 | 1 | "不明なエラー(%1)"
eSwitchResult | 7 | 0 | "アクセス権限エラー"
eSwitchResult | 8 | 1 | "不明なエラー(%1)"
eSwitchResult | 9 | 0 | "CONFIGが存在しない"
eSwitchResult | 100 | 1 | "不明なエラー(%1)"
eFwupMessageType | 0 | 0 | "ファイルが不正または破損の可能性があります"
eFwupMessageType | 1 | 3 | "%1台中%2台目を更新中です…（残り%3台）"
eFwupMessageType | 2 | 0 | "更新後のファームウェアリビジョンを確認中です。この処理は最大で5分間実行されます。"
eFwupMessageType | 3 | 4 | "ファームウェアの更新が完了しました。（完了：%1台、転送のみ完了：%2台、失敗：%3台、未実施：%4台）"
eFwupMessageType | 4 | 2 | "ファームウェアの更新が完了しました。（完了：%1台、一部完了または失敗：%2台）\n詳細は以下の表または「実行結果をファイルに出力」からご確認ください。"
eFwupMessageType | 5 | 5 | "ファームウェアの更新が中断されました。（完了：%1台、転送のみ完了：%2台、失敗：%3台、未実施：%4台、中断：%5台）"
eFwupMessageType | 6 | 0 | "リビジョン不一致"
eFwupMessageType | 7 | 0 | "リビジョン取得失敗"
eFwupMessageType | 8 | 0 | "待機中"
eFwupMessageType | 9 | 0 | "ファイル転送中\n(0%)"
eFwupMessageType | 10 | 0 | "転送完了"
eFwupMessageType | 11 | 0 | "リビジョン確認中"
eFwupMessageType | 12 | 0 | "完了"
eFwupMessageType | 13 | 0 | "転送のみ完了\n(リビジョン不一致)"
eFwupMessageType | 14 | 0 | "転送のみ完了\n(リビジョン取得失敗)"
eFwupMessageType | 15 | 0 | "取得できませんでした。"
eFwupMessageType | 16 | 0 | "転送のみ完了\n(ファイルリビジョン不明)"
eFwupMessageType | 17 | 0 | "未実施"
eFwupMessageType | 18 | 1 | "%1 が適用済みのため、更新は実行されませんでした。"
eFwupMessageType | 19 | 0 | "完了"
eFwupMessageType | 20 | 1 | "一部完了(%1)"
eFwupMessageType | 21 | 0 | "中断"
eFwupMessageType | 22 | 0 | "失敗"
eFwupMessageType | 23 | 1 | "失敗\n(%1)"
eFwupLogMessageType | 0 | 2 | "%1 %2の更新を開始しました。"
eFwupLogMessageType | 1 | 3 | "%1への%2 (%3) の転送を開始しました。"
eFwupLogMessageType | 2 | 3 | "%1への%2 (%3) の転送が完了しました。"
eFwupLogMessageType | 3 | 4 | "%1への%2 (%3) の転送に失敗しました。（理由：%4）"
eFwupLogMessageType | 4 | 2 | "%1は %2 に更新されました。"
eFwupLogMessageType | 5 | 1 | "%1の更新後のリビジョンを確認できませんでした。"
eFwupLogMessageType | 6 | 3 | "%1の更新後のリビジョンとして%2を検出しましたが、転送したファイルのリビジョン(%3)とは異なっています。"
eFwupLogMessageType | 7 | 1 | "%1のファームウェア更新を中止しました。"
eFwupLogMessageType | 8 | 3 | "%1 と %2 (%3) がリビジョン一致のため、更新をスキップしました。"
eFwupLogMessageType | 9 | 0 | "リビジョン不明"
eConfigImportMessageType | 0 | 3 | "%1台中%2台目をインポート中です…（残り%3台）"
eConfigImportMessageType | 1 | 2 | "CONFIGのインポートが完了しました。（完了：%1台、失敗：%2台）"
eConfigImportMessageType | 2 | 2 | "CONFIGのインポートが完了しました。（完了：%1台、失敗：%2台）"
eConfigImportMessageType | 3 | 3 | "CONFIGのインポートが中断されました。（完了：%1台、失敗：%2台、中断：%3台）"
eConfigImportMessageType | 4 | 0 | "完了"
eConfigImportMessageType | 5 | 0 | "実行中"
eConfigImportMessageType | 6 | 0 | "中断"
eConfigImportMessageType | 7 | 1 | "失敗 (%1)"
eConfigImportMessageType | 8 | 1 | "失敗\n(%1)"
eConfigImportLogMessageType | 0 | 2 | "%1へのCONFIGの適用を開始しました。（使用ファイル：%2）"
eConfigImportLogMessageType | 1 | 1 | "%1へのCONFIGの適用が完了しました。"
eConfigImportLogMessageType | 2 | 2 | "%1へのCONFIGの適用に失敗しました。（理由：%2）"
eConfigImportLogMessageType | 3 | 1 | "%1へのCONFIGの適用を中止しました。"
eConfigExportLogMessageType | 0 | 1 | "%1からのCONFIGの取得を開始しました。"
eConfigExportLogMessageType | 1 | 2 | "%1からのCONFIGの取得が完了し、%2として保存しました。"
eConfigExportLogMessageType | 2 | 2 | "%1からのCONFIGの取得に失敗しました。（理由：%2）"
eConfigExportLogMessageType | 3 | 1 | "%1からのCONFIGの取得を中止しました。"
eCancelMessageType | 0 | 0 | "CONFIGのエクスポート"
eCancelMessageType | 1 | 0 | "CONFIGのエクスポートを中断しますか？"
eCancelMessageType | 2 | 0 | "CONFIGのエクスポートの中断処理中です。"
eCancelMessageType | 3 | 0 | "CONFIGのエクスポートを中断しました。"
eCancelMessageType | 4 | 0 | "CONFIGのインポート"
eCancelMessageType | 5 | 0 | "CONFIGのインポートを中断しますか？"
eCancelMessageType | 6 | 0 | "CONFIGのインポートの中断処理中です。"
eCancelMessageType | 7 | 0 | "CONFIGのインポートを中断しました。"
eCancelMessageType | 8 | 0 | "ファームウェア更新"
eCancelMessageType | 9 | 0 | "ファームウェア更新を中断しますか？"
eCancelMessageType | 10 | 0 | "ファームウェア更新の中断処理中です。"
eCancelMessageType | 11 | 0 | "ファームウェア更新を中断しました。"
eCancelMessageType | 12 | 0 | "CONFIGのインポート"
eCancelMessageType | 13 | 0 | "以下のエージェントのCONFIGファイルが見つかりません。\n指定したディレクトリ内にCONFIGファイルが存在することを確認してください。"
eCancelMessageType | 14 | 2 | "%1 (%2)\n"
eFwupConfigTableHeaderStringType | 0 | 0 | "更新後のファームウェアリビジョン"
eFwupConfigTableHeaderStringType | 1 | 0 | "機器名または機器ラベル"
eFwupConfigTableHeaderStringType | 2 | 0 | "機種名"
eFwupConfigTableHeaderStringType | 3 | 0 | "進捗状況"
eFwupConfigTableHeaderStringType | 4 | 0 | "実行結果"
eFwupConfigTableHeaderStringType | 5 | 0 | "経路"
eLabelCommentChangeDialog | 0 | 2 | "機器ラベルの変更-[%1 %2]"
eLabelCommentChangeDialog | 1 | 2 | "コメントの変更-[%1 %2]"
eLabelCommentChangeDialog | 2 | 2 | "メーカーの変更-[%1 %2]"
eLabelCommentChangeDialog | 3 | 2 | "機種名の変更-[%1 %2]"
eLabelCommentChangeDialog | 4 | 2 | "消費電力の変更-[%1 %2]"
eLabelCommentChangeDialog | 5 | 2 | "種類の変更-[%1 %2]"
eNotificationMsg | 0 | 1 | "オストレルスイッチのスタックポート(%1)がリンクダウンしました。"
eNotificationMsg | 1 | 1 | "オストレルスイッチのスタックポート(%1)がリンクアップしました。"
eNotificationMsg | 2 | 1 | "このPC以外のKaldoマネージャー(%1)が検出されました。同一ネットワーク内で使用できるKaldoマネージャーは1台のみです。"
eNotificationMsg | 3 | 1 | "Kaldoマネージャー(%1)との重複が解消されました。"
eNotificationMsg | 4 | 2 | "このPC以外のKaldoマネージャー(%1)がポート(%2)で検出されました。同一ネットワーク内で使用できるKaldoマネージャーは1台のみです。"
eNotificationMsg | 5 | 2 | "ポート(%2)で検出されたKaldoマネージャー(%1)との重複が解消されました。"
eHistoryMsg | 0 | 0 | "ファイルに保存"
eConfigExportMessageType | 0 | 3 | "%1台中%2台目をエクスポート中です…（残り%3台）"
eConfigExportMessageType | 1 | 2 | "CONFIGのエクスポートが完了しました。（完了：%1台、失敗：%2台）"
eConfigExportMessageType | 2 | 2 | "CONFIGのエクスポートが完了しました。（完了：%1台、失敗：%2台）"
eConfigExportMessageType | 3 | 3 | "CONFIGのエクスポートが中断されました。（完了：%1台、失敗：%2台、中断：%3台）"
eConfigExportMessageType | 4 | 0 | "完了"
eConfigExportMessageType | 5 | 0 | "実行中"
eConfigExportMessageType | 6 | 0 | "中断"
eConfigExportMessageType | 7 | 1 | "失敗 (%1)"
eConfigExportMessageType | 8 | 1 | "失敗\n(%1)"
eFileselectDialogFilterType | 0 | 0 | "ファームウェアファイル (*.bin);;すべてのファイル (*.*)"
eFileselectDialogFilterType | 1 | 0 | "confファイル(*.conf);;テキストファイル (*.txt);;すべてのファイル (*.*)"
eFileselectDialogFilterType | 2 | 0 | "テキストファイル (*.txt)"
)ROWS";

struct Row {
    // The enum's name, which serves as the key into Types() and must equal the name under which Qt
    // knows the key's type.
    QByteArray type;
    QString valueText; // as written in the table
    int value;
    // How many of the place holders are replaced. A text with 0 may still hold a percent sign,
    // such as the "(0%)" of the file transfer row.
    int argCount;
    QString text;
};

// Turns kRows into rows, in the order of the table. The asserts stop a debug build at a malformed
// line; in a release build they are not compiled in, so check an edited table with a debug build.
QVector<Row> ExpectedRows()
{
    QVector<Row> rows;
    // The raw string starts and ends with a line break. Skipping empty parts drops the empty
    // pieces this leaves before the first row and after the last.
    const QStringList lines = QString::fromUtf8(kRows).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        // The separator includes the blanks, so a text may hold a bare "|" but not one with a
        // blank on each side. That would give five cells.
        const QStringList cells = line.split(QStringLiteral(" | "));
        Q_ASSERT(cells.size() == 4);
        bool valueOk = false;
        bool countOk = false;
        Row row;
        row.type = cells[0].toUtf8();
        row.valueText = cells[1];
        // Base 0 follows the C rules, so "0x50000002" is read as hexadecimal and "-1" as decimal.
        // The value must fit an int: 0xFFFFFFFF would not convert, which is why that code has to
        // be written as -1.
        row.value = cells[1].toInt(&valueOk, 0);
        row.argCount = cells[2].toInt(&countOk);
        QString text = cells[3];
        Q_ASSERT(valueOk && countOk && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')));
        // Takes off the two quotes. For an empty text the cell is just "" with a size of 2, and
        // mid(1, 0) gives the empty text that rows() looks for.
        text = text.mid(1, text.size() - 2);
        // In a raw string a backslash followed by n stays two characters. Here they become the
        // real line break that the catalogue returns.
        row.text = text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        rows << row;
    }
    return rows;
}

using Getter = QString (*)(const QVariant &, const char *const *);
// What a test needs to reach one enum type: how its getter signs its log lines, the getter itself,
// and a way to make a key.
struct TypeInfo {
    const char *getterName;
    Getter getter;
    // Wraps a plain int in a QVariant that carries the enum's own type. GetResourceMsg() picks the
    // getter by that type, so a bare QVariant(int) would not do, as unknownKeyType() shows.
    std::function<QVariant(int)> key;
};

// The map key, the name in the log lines and the function all come from the same two words, so
// they cannot drift apart. A new message type needs an entry here, its rows in kRows and its count
// in rowCounts().
#define TYPE_ENTRY(type, getter)                                                             \
    {                                                                                        \
        QByteArray(#type), TypeInfo                                                          \
        {                                                                                    \
            "CStringResorceCommon::" #getter, &CStringResorceCommon::getter,                 \
                [](int v) { return QTznVariant(type, v); }                                   \
        }                                                                                    \
    }

const std::map<QByteArray, TypeInfo> &Types()
{
    // Built on the first call and never changed afterwards, so the references to its entries that
    // the tests hold stay valid.
    static const std::map<QByteArray, TypeInfo> types{
        TYPE_ENTRY(eTznRet, getTznRetMsg),
        TYPE_ENTRY(eGeneralError, getGeneralErrorMsg),
        TYPE_ENTRY(eSwitchResult, getSwitchResultMsg),
        TYPE_ENTRY(eFileselectDialogFilterType, getFileselectDialogFilterStr),
        TYPE_ENTRY(eFwupMessageType, getFwupMessageStr),
        TYPE_ENTRY(eFwupLogMessageType, getFwupLogMessageStr),
        TYPE_ENTRY(eConfigImportMessageType, getConfigImportMessageStr),
        TYPE_ENTRY(eConfigImportLogMessageType, getConfigImportLogMessageStr),
        TYPE_ENTRY(eConfigExportMessageType, getConfigExportMessageStr),
        TYPE_ENTRY(eConfigExportLogMessageType, getConfigExportLogMessageStr),
        TYPE_ENTRY(eCancelMessageType, getCancelMessageStr),
        TYPE_ENTRY(eFwupConfigTableHeaderStringType, getFwupConfigTableHeaderStr),
        TYPE_ENTRY(eLabelCommentChangeDialog, getTableWidgetItemChangeDialogMsg),
        TYPE_ENTRY(eNotificationMsg, getNotificationMsg),
        TYPE_ENTRY(eHistoryMsg, getHistoryMsg),
    };
    return types;
}

// "%k" for k in 1..count replaced by args[k - 1], in one scan.
QString Fill(const QString &text, int count, const QStringList &args)
{
    // Text that comes from an argument goes straight to the output and is not scanned again. With
    // "%1 (%2)" and the arguments "%2" and "x" the result is "%2 (x)".
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('%') && i + 1 < text.size()) {
            // digitValue() gives -1 for a character that is no digit, so the percent sign in
            // "(0%)" is copied as it is. One digit is read, so "%10" would be place holder 1
            // followed by a 0.
            const int k = text[i + 1].digitValue();
            // A place holder above the row's count stays in the text. That way a wrong argument
            // count in the table shows up as a difference.
            if (k >= 1 && k <= count) {
                // value() gives an empty string when the list is too short, the same way the
                // catalogue treats a missing argument.
                out += args.value(k - 1);
                // Skips the digit as well; the loop's own step only passes the percent sign.
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Collects every message while alive; the debug log's time stamp is removed.
class MessageLog
{
public:
    // The lines are cleared before the handler goes in, so nothing from an earlier object is
    // counted. While this handler is active it passes nothing on, so Qt Test does not see the
    // messages.
    MessageLog() { s_lines.clear(); m_previous = qInstallMessageHandler(&MessageLog::handle); }
    // Puts back the handler that was there before. This also happens when a failing check returns
    // from the test early, since the object lives on the stack.
    ~MessageLog() { qInstallMessageHandler(m_previous); }
    QStringList lines() const { return s_lines; }

private:
    // Qt takes a plain function pointer as a handler, so this has to be static, and so does the
    // list it fills.
    static void handle(QtMsgType, const QMessageLogContext &, const QString &text)
    {
        static const QRegularExpression stamp(
            QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "));
        // The time differs from run to run. Without it the tests can compare whole lines for
        // equality; a line with no stamp is kept as it is.
        s_lines << QString(text).remove(stamp);
    }
    static QStringList s_lines;
    QtMessageHandler m_previous;
};
QStringList MessageLog::s_lines;

// Puts "EN:" before every text asked for under the catalogue's context.
class PrefixTranslator : public QTranslator
{
public:
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        // A null string tells Qt that this translator has no answer, and Qt goes on to the source
        // text. A text looked up under another context would then come back without "EN:" and fail
        // the test.
        if (qstrcmp(context, "CStringResorceCommon") != 0 || !source || !*source)
            return QString();
        return QStringLiteral("EN:") + QString::fromUtf8(source);
    }
    // A translator that has loaded no file counts as empty, and installTranslator() returns false
    // for such a one. The check in translationContext() would then fail.
    bool isEmpty() const override { return false; }
};

// Five arguments are the most that createMsgString() takes. They all differ, so two swapped place
// holders are noticed.
const QStringList kArgs{QStringLiteral("<a>"), QStringLiteral("<b>"), QStringLiteral("<c>"),
                        QStringLiteral("<d>"), QStringLiteral("<e>")};

} // namespace

class TestMessages : public QObject
{
    Q_OBJECT
private slots:
    void rowCounts();
    void rows_data();
    void rows();
    void unknownValue_data();
    void unknownValue();
    void unknownKeyType();
    void metaTypes();
    void keyFromPlainInteger();
    void substitution();
    void badArgumentCount();
    void translationContext();
};

void TestMessages::rowCounts()
{
    // The counts add up to 155 rows. They guard the table itself: a row lost from kRows would
    // otherwise just mean one test fewer, and nothing would fail.
    const std::map<QByteArray, int> counts{
        {"eTznRet", 37}, {"eGeneralError", 10}, {"eSwitchResult", 11},
        {"eFileselectDialogFilterType", 3}, {"eFwupMessageType", 24}, {"eFwupLogMessageType", 10},
        {"eConfigImportMessageType", 9}, {"eConfigImportLogMessageType", 4},
        {"eConfigExportMessageType", 9}, {"eConfigExportLogMessageType", 4},
        {"eCancelMessageType", 15}, {"eFwupConfigTableHeaderStringType", 6},
        {"eLabelCommentChangeDialog", 6}, {"eNotificationMsg", 6}, {"eHistoryMsg", 1}};
    std::map<QByteArray, int> seen;
    for (const Row &row : ExpectedRows()) {
        // rows() looks the type up with at(), which throws for an unknown name. Here a misspelt
        // type is reported by name.
        QVERIFY2(Types().count(row.type), row.type.constData());
        ++seen[row.type];
    }
    // Comparing whole maps also finds a type that has no rows left or one that is not counted
    // above.
    QCOMPARE(seen, counts);
}

void TestMessages::rows_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("argCount");
    QTest::addColumn<QString>("text");
    // The row is named with the value as it is written in the table, for example "eTznRet
    // 0x50000002", so a failure can be searched for in kRows.
    for (const Row &row : ExpectedRows())
        QTest::addRow("%s %s", row.type.constData(), qPrintable(row.valueText))
            << row.type << row.value << row.argCount << row.text;
}

void TestMessages::rows()
{
    QFETCH(QByteArray, type);
    QFETCH(int, value);
    QFETCH(int, argCount);
    QFETCH(QString, text);
    const TypeInfo &info = Types().at(type);
    const QVariant key = info.key(value);
    // The type the key carries must have the same name as the table's first column.
    QCOMPARE(QByteArray(key.typeName()), type);

    // Five arguments: the row reads as many as it takes, the rest are ignored.
    // A wrong count shows as a place holder left over or as Qt's warning about
    // an argument without a place holder.
    const QString expected = Fill(text, argCount, kArgs);
    // A value that is known but has no text logs a line with a number in parentheses after the
    // getter's name. unknownValue() expects the other form, without that number, so the log tells
    // the two cases apart.
    const QStringList noRowLine{
        QStringLiteral("^\\[%1\\]\\(\\d+\\) No Regist String : %2$").arg(info.getterName).arg(value)};
    // The pointers in argv point into these byte arrays. The list must stay alive and unchanged
    // until both passes are done.
    QList<QByteArray> utf8;
    for (const QString &arg : kArgs)
        utf8 << arg.toUtf8();
    const char *const argv[] = {utf8[0].constData(), utf8[1].constData(), utf8[2].constData(),
                                utf8[3].constData(), utf8[4].constData()};
    // The first pass goes through GetResourceMsg(), which finds the getter by the key's type; the
    // second calls the getter directly. Text and log must be the same on both ways. The log is
    // made anew in each pass, so lines do not add up.
    for (int pass = 0; pass < 2; ++pass) {
        MessageLog log;
        const QString got = pass == 0 ? GetResourceMsg(key, argv[0], argv[1], argv[2], argv[3], argv[4])
                                      : info.getter(key, argv);
        QCOMPARE(got, expected);
        // An empty text is still a result to report: exactly one line is logged. A row with a text
        // must log nothing, which also rules out Qt's own warnings about arguments.
        if (text.isEmpty()) {
            QCOMPARE(log.lines().size(), 1);
            QVERIFY2(QRegularExpression(noRowLine[0]).match(log.lines()[0]).hasMatch(),
                     qPrintable(log.lines()[0]));
        } else {
            QCOMPARE(log.lines(), QStringList());
        }
    }

    // The three code helpers pass the code's decimal text as the one argument.
    using CodeMessage = QString (*)(int32_t);
    const std::map<QByteArray, CodeMessage> codeMessages{{"eTznRet", &GetTznRetMessage},
                                                         {"eGeneralError", &GetGeneralErrorMessage},
                                                         {"eSwitchResult", &GetSwitchResultMessage}};
    const auto codeMessage = codeMessages.find(type);
    if (codeMessage != codeMessages.end()) {
        MessageLog log;
        // A row with a place holder shows the code in decimal, so value 3 of eGeneralError ends in
        // "(3)". A row without one ignores the argument and gives its plain text.
        QCOMPARE(codeMessage->second(value), Fill(text, argCount, {QString::number(value)}));
    }
}

void TestMessages::unknownValue_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<int>("value");
    // 9999 is in none of the tables, so each type gets at least one unknown value. The rows below
    // add values close to known ones: eGeneralError goes from 5 to 7, eSwitchResult from 9 to 100,
    // and the filter types end at 2.
    for (const auto &type : Types())
        QTest::addRow("%s 9999", type.first.constData()) << type.first << 9999;
    QTest::newRow("eTznRet 9 (busy)") << QByteArray("eTznRet") << 9;
    QTest::newRow("eGeneralError 6") << QByteArray("eGeneralError") << 6;
    QTest::newRow("eSwitchResult 10") << QByteArray("eSwitchResult") << 10;
    QTest::newRow("eFileselectDialogFilterType 3") << QByteArray("eFileselectDialogFilterType") << 3;
    QTest::newRow("eHistoryMsg -1") << QByteArray("eHistoryMsg") << -1;
}

void TestMessages::unknownValue()
{
    QFETCH(QByteArray, type);
    QFETCH(int, value);
    const TypeInfo &info = Types().at(type);
    // The same line is expected whichever way the getter is reached, since it is the getter that
    // writes it.
    const QString line = QStringLiteral("[%1]No Regist String : %2").arg(info.getterName).arg(value);
    {
        MessageLog log;
        QCOMPARE(GetResourceMsg(info.key(value), "x", "y", "z", "v", "w"), QString());
        QCOMPARE(log.lines(), QStringList{line});
    }
    {
        MessageLog log;
        // No argument array at all is passed, so an unknown value has to be dealt with before
        // anything is read from it.
        QCOMPARE(info.getter(info.key(value), nullptr), QString());
        QCOMPARE(log.lines(), QStringList{line});
    }
    if (type == "eTznRet") {
        MessageLog log;
        QCOMPARE(GetTznRetMessage(value), QString());
        QCOMPARE(log.lines(), QStringList{line});
    }
}

void TestMessages::unknownKeyType()
{
    MessageLog log;
    // A key whose type is none of the catalogue's is not converted. The result is empty, and the
    // log names GetResourceMsg itself since no getter was chosen. An invalid QVariant is logged as
    // 0, which is what it gives as an int.
    QCOMPARE(GetResourceMsg(QVariant(42), "a"), QString());
    QCOMPARE(GetResourceMsg(QVariant()), QString());
    QCOMPARE(log.lines(), (QStringList{QStringLiteral("[GetResourceMsg]No Regist String : 42"),
                                       QStringLiteral("[GetResourceMsg]No Regist String : 0")}));
}

void TestMessages::metaTypes()
{
    for (const auto &type : Types()) {
        const QVariant key = type.second.key(1);
        const int id = key.userType();
        // Ids from QMetaType::User upwards belong to types that were registered at run time, so
        // the key is not simply an int.
        QVERIFY(id >= QMetaType::User);
        QCOMPARE(QByteArray(QMetaType::typeName(id)), type.first);
        // Looks the name up the other way round: the type must be registered under exactly this
        // spelling, without a namespace or prefix. The next check shows that a second key does not
        // register it anew.
        QCOMPARE(QMetaType::type(type.first.constData()), id);
        QCOMPARE(type.second.key(2).userType(), id);
        const QMetaType::TypeFlags flags = QMetaType::typeFlags(id);
        QVERIFY(flags.testFlag(QMetaType::IsEnumeration));
        QVERIFY(flags.testFlag(QMetaType::MovableType));
        QCOMPARE(QMetaType::sizeOf(id), 4);
        QCOMPARE(key.toInt(), 1);
    }
}

void TestMessages::keyFromPlainInteger()
{
    // A getter given a key of another type converts it when Qt can.
    MessageLog log;
    // The direct getters are more lenient than GetResourceMsg(): an int 9 is accepted as value 9
    // of the enum.
    QCOMPARE(CStringResorceCommon::getSwitchResultMsg(QVariant(9), nullptr), QStringLiteral("CONFIGが存在しない"));
    // "text" cannot become a number and ends up as value 0, which is a real row for this type. The
    // caller gets that row's text, and no line is logged.
    QCOMPARE(CStringResorceCommon::getHistoryMsg(QVariant(QStringLiteral("text")), nullptr),
             QStringLiteral("ファイルに保存"));
    QCOMPARE(log.lines(), QStringList());
}

void TestMessages::substitution()
{
    MessageLog log;
    // An argument holding "%2" lands in "%1" and stays as it is.
    QCOMPARE(GetResourceMsg(QTznVariant(eNotificationMsg, 5), "x%2y", "B"),
             QStringLiteral("ポート(B)で検出されたKaldoマネージャー(x%2y)との重複が解消されました。"));
    // Each argument looks like the other place holder. Filling in one after the other would
    // replace inserted text again, so both have to be filled in one go.
    QCOMPARE(GetResourceMsg(QTznVariant(eCancelMessageType, 14), "%2", "%1"), QStringLiteral("%2 (%1)\n"));
    QCOMPARE(GetResourceMsg(QTznVariant(eFwupMessageType, 5), "%2", "%3", "%4", "%5", "%1"),
             QStringLiteral("ファームウェアの更新が中断されました。（完了：%2台、転送のみ完了：%3台、失敗：%4台、未実施：%5台、中断：%1台）"));
    QCOMPARE(GetResourceMsg(QTznVariant(eFwupLogMessageType, 0), "%2%1", "B"), QStringLiteral("%2%1 Bの更新を開始しました。"));
    // The one-argument rows too.
    QCOMPARE(GetResourceMsg(QTznVariant(eFwupMessageType, 23), "%1%2"), QStringLiteral("失敗\n(%1%2)"));
    // UTF-8 arguments, and missing ones read as empty.
    QCOMPARE(GetResourceMsg(QTznVariant(eCancelMessageType, 14), "機器", "\xc2\xb5"), QStringLiteral("機器 (µ)\n"));
    // The second argument was not given and reads as empty, so the parentheses stay with nothing
    // in them. The getter call below does the same for both arguments when it gets no array.
    QCOMPARE(GetResourceMsg(QTznVariant(eCancelMessageType, 14), "a"), QStringLiteral("a ()\n"));
    QCOMPARE(CStringResorceCommon::getCancelMessageStr(QTznVariant(eCancelMessageType, 14), nullptr),
             QStringLiteral(" ()\n"));
    QCOMPARE(log.lines(), QStringList());

    QCOMPARE(GetTznRetMessage(0x50000002), QStringLiteral("タイムアウト"));
    QCOMPARE(GetGeneralErrorMessage(3), QStringLiteral("アプリケーションエラー(3)"));
    QCOMPARE(GetSwitchResultMessage(100), QStringLiteral("不明なエラー(100)"));
    QCOMPARE(GetSwitchResultMessage(9), QStringLiteral("CONFIGが存在しない"));
}

void TestMessages::badArgumentCount()
{
    // Six entries, so even a call that wrongly accepted the count 6 would not read past the end of
    // the array.
    const char *const argv[] = {"a", "b", "c", "d", "e", "f"};
    MessageLog log;
    // Both a count above five and a negative one give an empty text and one log line with the
    // refused count. The valid call below logs nothing, since the final comparison expects just
    // two lines.
    QCOMPARE(CStringResorceCommon::createMsgString("%1", 6, argv), QString());
    QCOMPARE(CStringResorceCommon::createMsgString("%1", -1, argv), QString());
    QCOMPARE(CStringResorceCommon::createMsgString("%1 %2", 2, argv), QStringLiteral("a b"));
    QCOMPARE(log.lines(),
             (QStringList{QStringLiteral("[CStringResorceCommon::createMsgString]param num lack : 6"),
                          QStringLiteral("[CStringResorceCommon::createMsgString]param num lack : -1")}));
}

void TestMessages::translationContext()
{
    PrefixTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    // The texts are fetched while the translator is installed and compared after it has been
    // removed. The last check asks for the first one again and gets the source text, so a text is
    // looked up at the time of the call and not kept from before.
    const QString history = GetResourceMsg(QTznVariant(eHistoryMsg, 0));
    const QString notification = GetResourceMsg(QTznVariant(eNotificationMsg, 0), "%1");
    const QString filters = GetResourceMsg(QTznVariant(eFileselectDialogFilterType, 0));
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(history, QStringLiteral("EN:ファイルに保存"));
    // Translated first, then filled.
    QCOMPARE(notification, QStringLiteral("EN:オストレルスイッチのスタックポート(%1)がリンクダウンしました。"));
    // "EN:" appears three times because the filter text is joined from three parts that are looked
    // up one by one: the firmware filter, the ";;" between them and the filter for all files. A
    // translation that changes the ";;" would break the list of filters.
    QCOMPARE(filters, QStringLiteral("EN:ファームウェアファイル (*.bin)EN:;;EN:すべてのファイル (*.*)"));
    QCOMPARE(GetResourceMsg(QTznVariant(eHistoryMsg, 0)), QStringLiteral("ファイルに保存"));
}

TZN_TEST_GUILESS_MAIN(TestMessages)
#include "tst_messages.moc"
