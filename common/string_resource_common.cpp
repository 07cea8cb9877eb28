/*
 * Turns a message key, a QVariant holding one enumeration value, into display text.
 * GetResourceMsgArgs picks a getter by the name of the key's type; the getter looks up the value
 * in its own constant table, and createMsgString translates the row's text and fills in the
 * arguments. The file-filter getter instead joins several translated texts and takes no arguments.
 * The three code functions at the end build the key from a number and pass that number's decimal
 * text as the argument. The tables hold untranslated source text and translation runs at each
 * call, so a translator installed later takes effect on the next call.
 */
#include "string_resource_common.h"

#include "tzn_standard_c_lib.h"

#include <QCoreApplication>
#include <QStringList>

#include <map>
#include <vector>

namespace {

// One table row. Keys within a table must be unique: std::map keeps the first of two equal keys
// and drops the later row without notice.
struct MsgRow {
    // Points to a string literal, so the row owns nothing and the pointer stays valid for the life
    // of the program.
    const char *text; // UTF-8 source text
    // Must equal the number of different "%n" markers in the text, and a translation has to keep
    // the same markers. A count that is too small leaves a marker visible in the result; one that
    // is too large makes QString::arg print a warning.
    int argCount;     // arguments the text takes, 0 to 5
};
using MsgTable = std::map<int, MsgRow>;

// The key's value: the stored integer when the key holds E, else the key
// converted to E when Qt can, else 0 (QVariant::value gives E() then).
template <typename E>
int KeyValue(const QVariant &key)
{
    // Because an unconvertible key becomes 0, a getter called directly with a foreign key can
    // answer with its row 0 instead of reporting a miss. GetResourceMsgArgs avoids this by
    // choosing the getter that belongs to the key's type.
    return static_cast<int>(key.value<E>());
}

// Shared by LookUp, the file-filter getter and GetResourceMsgArgs; the getter name is what tells
// their debug lines apart.
void LogNoRow(const char *getter, int value)
{
    OutputDebugLog(QString::asprintf("[%s]No Regist String : %d", getter, value));
}

// The row of the key's value, made into text; a miss gives "" and a debug line.
template <typename E>
QString LookUp(const MsgTable &table, const QVariant &key, const char *const *args,
               const char *getter, int line)
{
    const int value = KeyValue<E>(key);
    const auto row = table.find(value);
    if (row == table.end()) {
        LogNoRow(getter, value);
        return QString();
    }
    // args goes through unchecked: createMsgString accepts a null array and reads no more entries
    // than the row's argCount.
    const QString text =
        CStringResorceCommon::createMsgString(row->second.text, row->second.argCount, args);
    // The row exists but produced no text. The getter's line number in this message sets it apart
    // from the miss above. A row with an argCount outside 0 to 5 would log twice, once in
    // createMsgString and once here.
    if (text.isEmpty())
        OutputDebugLog(QString::asprintf("[%s](%d) No Regist String : %d", getter, line, value));
    return text;
}

QString Translate(const char *source)
{
    // The context is the class name taken from the meta-object, and it must match the literal
    // context in the QT_TRANSLATE_NOOP entries. If the class were renamed without changing those
    // literals, no translation would be found and the Japanese source text would be shown. The -1
    // means no plural form, so Qt does not replace "%n" with a number.
    return QCoreApplication::translate(CStringResorceCommon::staticMetaObject.className(), source,
                                       nullptr, -1);
}
} // namespace

QString CStringResorceCommon::createMsgString(const char *source, int count, const char *const *args)
{
    const QString text = Translate(source);
    // Returning before any QString::arg call keeps a bare percent sign literal, as in the "(0%)"
    // text of getFwupMessageStr, and leaves args unread.
    if (count == 0)
        return text;
    // The limit of 5 belongs together with the size of the array a, the switch below and the five
    // null entries that GetResourceMsg appends to its argument array. Raising it means changing
    // all of them.
    if (count < 0 || count > 5) {
        OutputDebugLog(QString::asprintf("[%s]param num lack : %d",
                                         "CStringResorceCommon::createMsgString", count));
        return QString();
    }
    // The copies start as empty strings. With a null args, or a null entry, fromUtf8 gives an
    // empty string as well, so the marker disappears from the text instead of the call failing. A
    // non-null args must have at least count readable entries.
    QString a[5];
    for (int i = 0; i < count; ++i)
        a[i] = QString::fromUtf8(args ? args[i] : nullptr);
    // One scan over the text: an argument that holds "%n" is not substituted again.
    switch (count) {
    // Field width 0 means no padding, so the fill character has no effect.
    case 1: return text.arg(a[0], 0, QLatin1Char(' '));
    // From here on the multi-argument overloads hand out the arguments by rising marker number,
    // not by position in the text. A text or translation may therefore put "%2" before "%1" and
    // still receive the right values.
    case 2: return text.arg(a[0], a[1]);
    case 3: return text.arg(a[0], a[1], a[2]);
    case 4: return text.arg(a[0], a[1], a[2], a[3]);
    default: return text.arg(a[0], a[1], a[2], a[3], a[4]);
    }
}

QString CStringResorceCommon::getTznRetMsg(const QVariant &key, const char *const *args)
{
    // The rows here take no arguments, so the decimal code that GetTznRetMessage passes along is
    // not read and does not appear in the text.
    static const MsgTable table{
        {TZN_RET_SUCCESS, {"", 0}},
        {TZN_RET_INVALID_ARGUMENT, {"", 0}},
        {TZN_RET_ADAPTER_LIST_FAILED, {"", 0}},
        {TZN_RET_MAINWINDOW, {"", 0}},
        {TZN_RET_MAINWINDOW_NOT_AVAILABLE, {"", 0}},
        {TZN_RET_DEVINFO_FILE, {"", 0}},
        {TZN_RET_OUI_FILE_OPEN, {"", 0}},
        {TZN_RET_OUI_FILE_READ, {"", 0}},
        {TZN_RET_OUI_FILE_FORMAT, {"", 0}},
        {TZN_RET_LABEL_FILE_OPEN, {"", 0}},
        {TZN_RET_LABEL_FILE_HEADER, {"", 0}},
        {TZN_RET_LABEL_FILE_VALUE, {"", 0}},
        {TZN_RET_LABEL_FILE_DUPLICATE, {"", 0}},
        {TZN_RET_DEVINFO_FILE_UNUSED, {"", 0}},
        {TZN_RET_SNAPSHOT_FILE, {"", 0}},
        {TZN_RET_SNAPSHOT_NOT_EXIST, {"", 0}},
        {TZN_RET_SNAPSHOT_OPEN, {"", 0}},
        {TZN_RET_SNAPSHOT_HEADER, {"", 0}},
        {TZN_RET_SNAPSHOT_VALUE, {"", 0}},
        {TZN_RET_SNAPSHOT_DUPLICATE, {"", 0}},
        {TZN_RET_GROUP_4, {"", 0}},
        {TZN_RET_TRANSFER, {"", 0}},
        {TZN_RET_TRANSFER_SEND, {QT_TRANSLATE_NOOP("CStringResorceCommon", "ファイル送信エラー"), 0}},
        {TZN_RET_TRANSFER_TIMEOUT, {QT_TRANSLATE_NOOP("CStringResorceCommon", "タイムアウト"), 0}},
        {TZN_RET_TRANSFER_FAILED, {QT_TRANSLATE_NOOP("CStringResorceCommon", "ファイル受信エラー"), 0}},
        {TZN_RET_TRANSFER_NO_FILE, {QT_TRANSLATE_NOOP("CStringResorceCommon", "送信ファイルなし"), 0}},
        {TZN_RET_DANTE_NOT_SENT, {"", 0}},
        {TZN_RET_DANTE_NO_ANSWER, {"", 0}},
        {TZN_RET_DANTE_FAILED, {"", 0}},
        {TZN_RET_SEARCH_REPLY_TAKEN, {"", 0}},
        {TZN_RET_SEARCH_REPLY_NONE, {"", 0}},
        {TZN_RET_EVENT_TAKEN, {"", 0}},
        {TZN_RET_EVENT_NONE, {"", 0}},
        {TZN_RET_HISTORY_FILE, {"", 0}},
        {TZN_RET_HISTORY_OPEN, {"", 0}},
        {TZN_RET_HISTORY_FIELDS, {"", 0}},
        {TZN_RET_ABORTED, {QT_TRANSLATE_NOOP("CStringResorceCommon", "ネットワークエラー"), 0}},
    };
    return LookUp<eTznRet>(table, key, args, "CStringResorceCommon::getTznRetMsg", __LINE__);
}

QString CStringResorceCommon::getGeneralErrorMsg(const QVariant &key, const char *const *args)
{
    // The rows share one source text and differ only in the number the caller passes for "%1":
    // GetGeneralErrorMessage(11) gives "アプリケーションエラー(11)" when no translation is installed. The
    // value 6 has no row, so it gives an empty text and a debug line.
    static const MsgTable table{
        {0, {QT_TRANSLATE_NOOP("CStringResorceCommon", "アプリケーションエラー(%1)"), 1}},
        {1, {QT_TRANSLATE_NOOP("CStringResorceCommon", "アプリケーションエラー(%1)"), 1}},
        {2, {QT_TRANSLATE_NOOP("CStringResorceCommon", "アプリケーションエラー(%1)"), 1}},
        {3, {QT_TRANSLATE_NOOP("CStringResorceCommon", "アプリケーションエラー(%1)"), 1}},
        {4, {QT_TRANSLATE_NOOP("CStringResorceCommon", "アプリケーションエラー(%1)"), 1}},
        {5, {QT_TRANSLATE_NOOP("CStringResorceCommon", "アプリケーションエラー(%1)"), 1}},
        {7, {QT_TRANSLATE_NOOP("CStringResorceCommon", "アプリケーションエラー(%1)"), 1}},
        {8, {QT_TRANSLATE_NOOP("CStringResorceCommon", "アプリケーションエラー(%1)"), 1}},
        {9, {QT_TRANSLATE_NOOP("CStringResorceCommon", "アプリケーションエラー(%1)"), 1}},
        {10, {QT_TRANSLATE_NOOP("CStringResorceCommon", "アプリケーションエラー(%1)"), 1}},
        // Refusals of the bulk firmware update: a model without firmware
        // update, an image of another model, a file above the size bound, a
        // corrupt image.
        {11, {QT_TRANSLATE_NOOP("CStringResorceCommon", "アプリケーションエラー(%1)"), 1}},
        {12, {QT_TRANSLATE_NOOP("CStringResorceCommon", "アプリケーションエラー(%1)"), 1}},
        {13, {QT_TRANSLATE_NOOP("CStringResorceCommon", "アプリケーションエラー(%1)"), 1}},
        {14, {QT_TRANSLATE_NOOP("CStringResorceCommon", "アプリケーションエラー(%1)"), 1}},
    };
    return LookUp<eGeneralError>(table, key, args, "CStringResorceCommon::getGeneralErrorMsg", __LINE__);
}

QString CStringResorceCommon::getSwitchResultMsg(const QVariant &key, const char *const *args)
{
    // Rows with the unknown-error text show the code, while those with a specific reason take no
    // argument and ignore it. Untranslated, code 100 gives "不明なエラー(100)" and code 3 gives
    // "不正なファイル" without the number. Codes 10 to 99 have no row.
    static const MsgTable table{
        {0, {QT_TRANSLATE_NOOP("CStringResorceCommon", "不明なエラー(%1)"), 1}},
        {1, {QT_TRANSLATE_NOOP("CStringResorceCommon", "他の処理を実行中"), 0}},
        {2, {QT_TRANSLATE_NOOP("CStringResorceCommon", "不明なエラー(%1)"), 1}},
        {3, {QT_TRANSLATE_NOOP("CStringResorceCommon", "不正なファイル"), 0}},
        {4, {QT_TRANSLATE_NOOP("CStringResorceCommon", "不正なファイル"), 0}},
        {5, {QT_TRANSLATE_NOOP("CStringResorceCommon", "不正なファイル"), 0}},
        {6, {QT_TRANSLATE_NOOP("CStringResorceCommon", "不明なエラー(%1)"), 1}},
        {7, {QT_TRANSLATE_NOOP("CStringResorceCommon", "アクセス権限エラー"), 0}},
        {8, {QT_TRANSLATE_NOOP("CStringResorceCommon", "不明なエラー(%1)"), 1}},
        {9, {QT_TRANSLATE_NOOP("CStringResorceCommon", "CONFIGが存在しない"), 0}},
        {100, {QT_TRANSLATE_NOOP("CStringResorceCommon", "不明なエラー(%1)"), 1}},
    };
    return LookUp<eSwitchResult>(table, key, args, "CStringResorceCommon::getSwitchResultMsg", __LINE__);
}

// Does not use LookUp, because one value stands for a list of texts rather than a single row.
QString CStringResorceCommon::getFileselectDialogFilterStr(const QVariant &key, const char *const *)
{
    // The numbers in dialogTypes are indexes into this array, so a new filter belongs at the end;
    // inserting one earlier would shift the existing lists.
    static const char *const filters[] = {
        QT_TRANSLATE_NOOP("CStringResorceCommon", "ファームウェアファイル (*.bin)"),
        QT_TRANSLATE_NOOP("CStringResorceCommon", "confファイル(*.conf)"),
        QT_TRANSLATE_NOOP("CStringResorceCommon", "テキストファイル (*.txt)"),
        QT_TRANSLATE_NOOP("CStringResorceCommon", "すべてのファイル (*.*)"),
    };
    // Dialog type -> its filters, in order.
    static const std::map<int, std::vector<int>> dialogTypes{
        {0, {0, 3}},    // firmware image
        {1, {1, 2, 3}}, // configuration file
        {2, {2}},       // text file
    };
    // Example: value 1 selects indexes 1, 2 and 3 and yields the conf, text and all-files filters
    // in that order, with ";;" between them.
    const int value = KeyValue<eFileselectDialogFilterType>(key);
    const auto type = dialogTypes.find(value);
    if (type == dialogTypes.end()) {
        LogNoRow("CStringResorceCommon::getFileselectDialogFilterStr", value);
        return QString();
    }
    QStringList texts;
    for (const int filter : type->second)
        texts << Translate(filters[filter]);
    // Qt file dialogs split their filter string at ";;". The separator passes through the
    // translator too, so a translation of it has to remain ";;".
    return texts.join(Translate(QT_TRANSLATE_NOOP("CStringResorceCommon", ";;")));
}

QString CStringResorceCommon::getFwupMessageStr(const QVariant &key, const char *const *args)
{
    // Callers supply finished counts as text; nothing is calculated or checked here. For value 1
    // the arguments "10", "3", "7" give "10台中3台目を更新中です…（残り7台）". Some texts contain a line break,
    // which the place that shows them has to allow for. Values 12 and 19 have the same text but
    // remain separate keys.
    static const MsgTable table{
        {0, {QT_TRANSLATE_NOOP("CStringResorceCommon", "ファイルが不正または破損の可能性があります"), 0}},
        {1, {QT_TRANSLATE_NOOP("CStringResorceCommon", "%1台中%2台目を更新中です…（残り%3台）"), 3}},
        {2, {QT_TRANSLATE_NOOP("CStringResorceCommon", "更新後のファームウェアリビジョンを確認中です。この処理は最大で5分間実行されます。"), 0}},
        {3, {QT_TRANSLATE_NOOP("CStringResorceCommon", "ファームウェアの更新が完了しました。（完了：%1台、転送のみ完了：%2台、失敗：%3台、未実施：%4台）"), 4}},
        {4, {QT_TRANSLATE_NOOP("CStringResorceCommon", "ファームウェアの更新が完了しました。（完了：%1台、一部完了または失敗：%2台）\n詳細は以下の表または「実行結果をファイルに出力」からご確認ください。"), 2}},
        {5, {QT_TRANSLATE_NOOP("CStringResorceCommon", "ファームウェアの更新が中断されました。（完了：%1台、転送のみ完了：%2台、失敗：%3台、未実施：%4台、中断：%5台）"), 5}},
        {6, {QT_TRANSLATE_NOOP("CStringResorceCommon", "リビジョン不一致"), 0}},
        {7, {QT_TRANSLATE_NOOP("CStringResorceCommon", "リビジョン取得失敗"), 0}},
        {8, {QT_TRANSLATE_NOOP("CStringResorceCommon", "待機中"), 0}},
        {9, {QT_TRANSLATE_NOOP("CStringResorceCommon", "ファイル転送中\n(0%)"), 0}},
        {10, {QT_TRANSLATE_NOOP("CStringResorceCommon", "転送完了"), 0}},
        {11, {QT_TRANSLATE_NOOP("CStringResorceCommon", "リビジョン確認中"), 0}},
        {12, {QT_TRANSLATE_NOOP("CStringResorceCommon", "完了"), 0}},
        {13, {QT_TRANSLATE_NOOP("CStringResorceCommon", "転送のみ完了\n(リビジョン不一致)"), 0}},
        {14, {QT_TRANSLATE_NOOP("CStringResorceCommon", "転送のみ完了\n(リビジョン取得失敗)"), 0}},
        {15, {QT_TRANSLATE_NOOP("CStringResorceCommon", "取得できませんでした。"), 0}},
        {16, {QT_TRANSLATE_NOOP("CStringResorceCommon", "転送のみ完了\n(ファイルリビジョン不明)"), 0}},
        {17, {QT_TRANSLATE_NOOP("CStringResorceCommon", "未実施"), 0}},
        {18, {QT_TRANSLATE_NOOP("CStringResorceCommon", "%1 が適用済みのため、更新は実行されませんでした。"), 1}},
        {19, {QT_TRANSLATE_NOOP("CStringResorceCommon", "完了"), 0}},
        {20, {QT_TRANSLATE_NOOP("CStringResorceCommon", "一部完了(%1)"), 1}},
        {21, {QT_TRANSLATE_NOOP("CStringResorceCommon", "中断"), 0}},
        {22, {QT_TRANSLATE_NOOP("CStringResorceCommon", "失敗"), 0}},
        {23, {QT_TRANSLATE_NOOP("CStringResorceCommon", "失敗\n(%1)"), 1}},
    };
    return LookUp<eFwupMessageType>(table, key, args, "CStringResorceCommon::getFwupMessageStr", __LINE__);
}

QString CStringResorceCommon::getFwupLogMessageStr(const QVariant &key, const char *const *args)
{
    // The argument order is fixed per row. In values 1 to 3 the target comes first, then the two
    // parts that describe what is transferred; value 3 adds the reason as a fourth argument. Value
    // 9 takes no arguments and is a short phrase, not a full log sentence.
    static const MsgTable table{
        {0, {QT_TRANSLATE_NOOP("CStringResorceCommon", "%1 %2の更新を開始しました。"), 2}},
        {1, {QT_TRANSLATE_NOOP("CStringResorceCommon", "%1への%2 (%3) の転送を開始しました。"), 3}},
        {2, {QT_TRANSLATE_NOOP("CStringResorceCommon", "%1への%2 (%3) の転送が完了しました。"), 3}},
        {3, {QT_TRANSLATE_NOOP("CStringResorceCommon", "%1への%2 (%3) の転送に失敗しました。（理由：%4）"), 4}},
        {4, {QT_TRANSLATE_NOOP("CStringResorceCommon", "%1は %2 に更新されました。"), 2}},
        {5, {QT_TRANSLATE_NOOP("CStringResorceCommon", "%1の更新後のリビジョンを確認できませんでした。"), 1}},
        {6, {QT_TRANSLATE_NOOP("CStringResorceCommon", "%1の更新後のリビジョンとして%2を検出しましたが、転送したファイルのリビジョン(%3)とは異なっています。"), 3}},
        {7, {QT_TRANSLATE_NOOP("CStringResorceCommon", "%1のファームウェア更新を中止しました。"), 1}},
        {8, {QT_TRANSLATE_NOOP("CStringResorceCommon", "%1 と %2 (%3) がリビジョン一致のため、更新をスキップしました。"), 3}},
        {9, {QT_TRANSLATE_NOOP("CStringResorceCommon", "リビジョン不明"), 0}},
    };
    return LookUp<eFwupLogMessageType>(table, key, args, "CStringResorceCommon::getFwupLogMessageStr", __LINE__);
}

QString CStringResorceCommon::getConfigImportMessageStr(const QVariant &key, const char *const *args)
{
    // Values 1 and 2 give the same text. Values 7 and 8 differ only in what stands before the
    // bracket, a space or a line break, so they suit one-line and two-line display.
    static const MsgTable table{
        {0, {QT_TRANSLATE_NOOP("CStringResorceCommon", "%1台中%2台目をインポート中です…（残り%3台）"), 3}},
        {1, {QT_TRANSLATE_NOOP("CStringResorceCommon", "CONFIGのインポートが完了しました。（完了：%1台、失敗：%2台）"), 2}},
        {2, {QT_TRANSLATE_NOOP("CStringResorceCommon", "CONFIGのインポートが完了しました。（完了：%1台、失敗：%2台）"), 2}},
        {3, {QT_TRANSLATE_NOOP("CStringResorceCommon", "CONFIGのインポートが中断されました。（完了：%1台、失敗：%2台、中断：%3台）"), 3}},
        {4, {QT_TRANSLATE_NOOP("CStringResorceCommon", "完了"), 0}},
        {5, {QT_TRANSLATE_NOOP("CStringResorceCommon", "実行中"), 0}},
        {6, {QT_TRANSLATE_NOOP("CStringResorceCommon", "中断"), 0}},
        {7, {QT_TRANSLATE_NOOP("CStringResorceCommon", "失敗 (%1)"), 1}},
        {8, {QT_TRANSLATE_NOOP("CStringResorceCommon", "失敗\n(%1)"), 1}},
    };
    return LookUp<eConfigImportMessageType>(table, key, args, "CStringResorceCommon::getConfigImportMessageStr", __LINE__);
}

QString CStringResorceCommon::getConfigImportLogMessageStr(const QVariant &key, const char *const *args)
{
    // The counts differ from the export log table for the same values: starting an import takes
    // the target and the file used, while finishing it takes the target alone.
    static const MsgTable table{
        {0, {QT_TRANSLATE_NOOP("CStringResorceCommon", "%1へのCONFIGの適用を開始しました。（使用ファイル：%2）"), 2}},
        {1, {QT_TRANSLATE_NOOP("CStringResorceCommon", "%1へのCONFIGの適用が完了しました。"), 1}},
        {2, {QT_TRANSLATE_NOOP("CStringResorceCommon", "%1へのCONFIGの適用に失敗しました。（理由：%2）"), 2}},
        {3, {QT_TRANSLATE_NOOP("CStringResorceCommon", "%1へのCONFIGの適用を中止しました。"), 1}},
    };
    return LookUp<eConfigImportLogMessageType>(table, key, args, "CStringResorceCommon::getConfigImportLogMessageStr", __LINE__);
}

QString CStringResorceCommon::getConfigExportMessageStr(const QVariant &key, const char *const *args)
{
    // Matches the import message table value by value in meaning and argument count, so a change
    // to one usually calls for the same change in the other.
    static const MsgTable table{
        {0, {QT_TRANSLATE_NOOP("CStringResorceCommon", "%1台中%2台目をエクスポート中です…（残り%3台）"), 3}},
        {1, {QT_TRANSLATE_NOOP("CStringResorceCommon", "CONFIGのエクスポートが完了しました。（完了：%1台、失敗：%2台）"), 2}},
        {2, {QT_TRANSLATE_NOOP("CStringResorceCommon", "CONFIGのエクスポートが完了しました。（完了：%1台、失敗：%2台）"), 2}},
        {3, {QT_TRANSLATE_NOOP("CStringResorceCommon", "CONFIGのエクスポートが中断されました。（完了：%1台、失敗：%2台、中断：%3台）"), 3}},
        {4, {QT_TRANSLATE_NOOP("CStringResorceCommon", "完了"), 0}},
        {5, {QT_TRANSLATE_NOOP("CStringResorceCommon", "実行中"), 0}},
        {6, {QT_TRANSLATE_NOOP("CStringResorceCommon", "中断"), 0}},
        {7, {QT_TRANSLATE_NOOP("CStringResorceCommon", "失敗 (%1)"), 1}},
        {8, {QT_TRANSLATE_NOOP("CStringResorceCommon", "失敗\n(%1)"), 1}},
    };
    return LookUp<eConfigExportMessageType>(table, key, args, "CStringResorceCommon::getConfigExportMessageStr", __LINE__);
}

QString CStringResorceCommon::getConfigExportLogMessageStr(const QVariant &key, const char *const *args)
{
    // Here the file name belongs to the completion text, value 1, and the start text takes only
    // the source device, the reverse of the import log table.
    static const MsgTable table{
        {0, {QT_TRANSLATE_NOOP("CStringResorceCommon", "%1からのCONFIGの取得を開始しました。"), 1}},
        {1, {QT_TRANSLATE_NOOP("CStringResorceCommon", "%1からのCONFIGの取得が完了し、%2として保存しました。"), 2}},
        {2, {QT_TRANSLATE_NOOP("CStringResorceCommon", "%1からのCONFIGの取得に失敗しました。（理由：%2）"), 2}},
        {3, {QT_TRANSLATE_NOOP("CStringResorceCommon", "%1からのCONFIGの取得を中止しました。"), 1}},
    };
    return LookUp<eConfigExportLogMessageType>(table, key, args, "CStringResorceCommon::getConfigExportLogMessageStr", __LINE__);
}

QString CStringResorceCommon::getCancelMessageStr(const QVariant &key, const char *const *args)
{
    // Values 0 to 11 form three groups of four, for export, import and firmware update, in the
    // order title, question, in progress, done. The firmware question is thus 4 * 2 + 1 = 9.
    // Values 12 to 14 serve the message about missing files: its title, its body and one entry of
    // its list. Value 14 ends in a line break, so entries can be appended one after another.
    static const MsgTable table{
        {0, {QT_TRANSLATE_NOOP("CStringResorceCommon", "CONFIGのエクスポート"), 0}},
        {1, {QT_TRANSLATE_NOOP("CStringResorceCommon", "CONFIGのエクスポートを中断しますか？"), 0}},
        {2, {QT_TRANSLATE_NOOP("CStringResorceCommon", "CONFIGのエクスポートの中断処理中です。"), 0}},
        {3, {QT_TRANSLATE_NOOP("CStringResorceCommon", "CONFIGのエクスポートを中断しました。"), 0}},
        {4, {QT_TRANSLATE_NOOP("CStringResorceCommon", "CONFIGのインポート"), 0}},
        {5, {QT_TRANSLATE_NOOP("CStringResorceCommon", "CONFIGのインポートを中断しますか？"), 0}},
        {6, {QT_TRANSLATE_NOOP("CStringResorceCommon", "CONFIGのインポートの中断処理中です。"), 0}},
        {7, {QT_TRANSLATE_NOOP("CStringResorceCommon", "CONFIGのインポートを中断しました。"), 0}},
        {8, {QT_TRANSLATE_NOOP("CStringResorceCommon", "ファームウェア更新"), 0}},
        {9, {QT_TRANSLATE_NOOP("CStringResorceCommon", "ファームウェア更新を中断しますか？"), 0}},
        {10, {QT_TRANSLATE_NOOP("CStringResorceCommon", "ファームウェア更新の中断処理中です。"), 0}},
        {11, {QT_TRANSLATE_NOOP("CStringResorceCommon", "ファームウェア更新を中断しました。"), 0}},
        {12, {QT_TRANSLATE_NOOP("CStringResorceCommon", "CONFIGのインポート"), 0}},
        {13, {QT_TRANSLATE_NOOP("CStringResorceCommon", "以下のエージェントのCONFIGファイルが見つかりません。\n指定したディレクトリ内にCONFIGファイルが存在することを確認してください。"), 0}},
        {14, {QT_TRANSLATE_NOOP("CStringResorceCommon", "%1 (%2)\n"), 2}},
    };
    return LookUp<eCancelMessageType>(table, key, args, "CStringResorceCommon::getCancelMessageStr", __LINE__);
}

QString CStringResorceCommon::getFwupConfigTableHeaderStr(const QVariant &key, const char *const *args)
{
    // The keys identify the headings by number; the column in which a heading appears is not
    // decided here.
    static const MsgTable table{
        {0, {QT_TRANSLATE_NOOP("CStringResorceCommon", "更新後のファームウェアリビジョン"), 0}},
        {1, {QT_TRANSLATE_NOOP("CStringResorceCommon", "機器名または機器ラベル"), 0}},
        {2, {QT_TRANSLATE_NOOP("CStringResorceCommon", "機種名"), 0}},
        {3, {QT_TRANSLATE_NOOP("CStringResorceCommon", "進捗状況"), 0}},
        {4, {QT_TRANSLATE_NOOP("CStringResorceCommon", "実行結果"), 0}},
        {5, {QT_TRANSLATE_NOOP("CStringResorceCommon", "経路"), 0}},
    };
    return LookUp<eFwupConfigTableHeaderStringType>(table, key, args, "CStringResorceCommon::getFwupConfigTableHeaderStr", __LINE__);
}

QString CStringResorceCommon::getTableWidgetItemChangeDialogMsg(const QVariant &key, const char *const *args)
{
    // The six rows have the same shape, and both arguments land inside the brackets: value 1 with
    // "SW1" and "10" gives "コメントの変更-[SW1 10]".
    static const MsgTable table{
        {0, {QT_TRANSLATE_NOOP("CStringResorceCommon", "機器ラベルの変更-[%1 %2]"), 2}},
        {1, {QT_TRANSLATE_NOOP("CStringResorceCommon", "コメントの変更-[%1 %2]"), 2}},
        {2, {QT_TRANSLATE_NOOP("CStringResorceCommon", "メーカーの変更-[%1 %2]"), 2}},
        {3, {QT_TRANSLATE_NOOP("CStringResorceCommon", "機種名の変更-[%1 %2]"), 2}},
        {4, {QT_TRANSLATE_NOOP("CStringResorceCommon", "消費電力の変更-[%1 %2]"), 2}},
        {5, {QT_TRANSLATE_NOOP("CStringResorceCommon", "種類の変更-[%1 %2]"), 2}},
    };
    return LookUp<eLabelCommentChangeDialog>(table, key, args, "CStringResorceCommon::getTableWidgetItemChangeDialogMsg", __LINE__);
}

QString CStringResorceCommon::getNotificationMsg(const QVariant &key, const char *const *args)
{
    // Values come in pairs, the even one reporting a condition and the following odd one its end.
    // Value 5 names the port before the manager, yet its arguments keep the order of value 4,
    // manager first: "A" and "3" put 3 in the port brackets and A in the manager brackets.
    static const MsgTable table{
        {0, {QT_TRANSLATE_NOOP("CStringResorceCommon", "オストレルスイッチのスタックポート(%1)がリンクダウンしました。"), 1}},
        {1, {QT_TRANSLATE_NOOP("CStringResorceCommon", "オストレルスイッチのスタックポート(%1)がリンクアップしました。"), 1}},
        {2, {QT_TRANSLATE_NOOP("CStringResorceCommon", "このPC以外のKaldoマネージャー(%1)が検出されました。同一ネットワーク内で使用できるKaldoマネージャーは1台のみです。"), 1}},
        {3, {QT_TRANSLATE_NOOP("CStringResorceCommon", "Kaldoマネージャー(%1)との重複が解消されました。"), 1}},
        {4, {QT_TRANSLATE_NOOP("CStringResorceCommon", "このPC以外のKaldoマネージャー(%1)がポート(%2)で検出されました。同一ネットワーク内で使用できるKaldoマネージャーは1台のみです。"), 2}},
        {5, {QT_TRANSLATE_NOOP("CStringResorceCommon", "ポート(%2)で検出されたKaldoマネージャー(%1)との重複が解消されました。"), 2}},
    };
    return LookUp<eNotificationMsg>(table, key, args, "CStringResorceCommon::getNotificationMsg", __LINE__);
}

QString CStringResorceCommon::getHistoryMsg(const QVariant &key, const char *const *args)
{
    // Value 0 is the only row; any other value gives an empty text and a debug line.
    static const MsgTable table{
        {0, {QT_TRANSLATE_NOOP("CStringResorceCommon", "ファイルに保存"), 0}},
    };
    return LookUp<eHistoryMsg>(table, key, args, "CStringResorceCommon::getHistoryMsg", __LINE__);
}

// Entry point for keys of any type; the variadic GetResourceMsg packs its arguments into an array
// and ends here.
QString GetResourceMsgArgs(const QVariant &key, const char *const *args)
{
    using Getter = QString (*)(const QVariant &, const char *const *);
    // The names must match the enumeration names given to Q_DECLARE_METATYPE letter for letter. A
    // new enumeration needs its declaration, a getter and an entry here; without the entry the
    // code still compiles, but its keys give an empty text.
    static const std::map<QByteArray, Getter> getters{
        {"eTznRet", &CStringResorceCommon::getTznRetMsg},
        {"eGeneralError", &CStringResorceCommon::getGeneralErrorMsg},
        {"eSwitchResult", &CStringResorceCommon::getSwitchResultMsg},
        {"eFileselectDialogFilterType", &CStringResorceCommon::getFileselectDialogFilterStr},
        {"eFwupMessageType", &CStringResorceCommon::getFwupMessageStr},
        {"eFwupLogMessageType", &CStringResorceCommon::getFwupLogMessageStr},
        {"eConfigImportMessageType", &CStringResorceCommon::getConfigImportMessageStr},
        {"eConfigImportLogMessageType", &CStringResorceCommon::getConfigImportLogMessageStr},
        {"eConfigExportMessageType", &CStringResorceCommon::getConfigExportMessageStr},
        {"eConfigExportLogMessageType", &CStringResorceCommon::getConfigExportLogMessageStr},
        {"eCancelMessageType", &CStringResorceCommon::getCancelMessageStr},
        {"eFwupConfigTableHeaderStringType", &CStringResorceCommon::getFwupConfigTableHeaderStr},
        {"eLabelCommentChangeDialog", &CStringResorceCommon::getTableWidgetItemChangeDialogMsg},
        {"eNotificationMsg", &CStringResorceCommon::getNotificationMsg},
        {"eHistoryMsg", &CStringResorceCommon::getHistoryMsg},
    };
    // An invalid QVariant has no type name, and QByteArray turns a null pointer into an empty
    // array, so such a key takes the miss branch below.
    const auto getter = getters.find(QByteArray(key.typeName()));
    if (getter == getters.end()) {
        // A key type without a table: no text rather than a failure.
        LogNoRow("GetResourceMsg", key.toInt());
        return QString();
    }
    return getter->second(key, args);
}

namespace {
// Uses the code twice: inside key it selects the row, and as text it becomes "%1" in rows that
// take an argument.
QString CodeMessage(const QVariant &key, int32_t code)
{
    // Base 10 without padding or digit grouping, so -5 becomes "-5". The array has to be a named
    // local, because GetResourceMsg receives only a pointer into it; the returned QString holds
    // its own copy.
    const QByteArray number = QStringLiteral("%1").arg(code, 0, 10, QLatin1Char(' ')).toUtf8();
    return GetResourceMsg(key, number.constData());
}
} // namespace

QString GetTznRetMessage(ETznRet code)
{
    // The cast in QTznVariant changes the enumeration type but keeps the number, and the type
    // decides which table is searched.
    return CodeMessage(QTznVariant(eTznRet, code), code);
}

QString GetGeneralErrorMessage(int32_t code)
{
    return CodeMessage(QTznVariant(eGeneralError, code), code);
}

QString GetSwitchResultMessage(int32_t code)
{
    // The same number means different things by key type: 7 gives "アクセス権限エラー" here, but
    // "アプリケーションエラー(7)" through GetGeneralErrorMessage.
    return CodeMessage(QTznVariant(eSwitchResult, code), code);
}
