/*
 * Turns the records of a bulk run into the text of a result report and puts it in a file. The
 * header part and the table part are built separately by kind and joined in WriteResultReport(),
 * which encodes the text and replaces the target file as a whole. SaveResultReport() makes the
 * folder and finds a free file name before handing over to it. Names and texts depend on the kind,
 * and an unknown kind yields empty names and empty text.
 */
#include "result_report.h"

#include "tzn_standard_c_lib.h"
#include "tzn_version.h"
#include "whole_file.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QMessageBox>
#include <QPair>
#include <QSaveFile>
#include <QTextCodec>
#include <QTextEncoder>

#include <memory>

namespace {

// Texts of the report, translated in the context of the reports.
QString Tr(const char *text)
{
    // Without a matching translation, translate() returns the source text itself, so the Japanese
    // literals double as the lookup keys.
    return QCoreApplication::translate("ResultReport", text);
}

const QLatin1String kLf("\n");
const QLatin1String kComma(",");

QString Field(const QString &value)
{
    return FormatSpreadsheetCsvField(value);
}

// "label,value\n"
QString Row(const char *label, const QString &value)
{
    return Tr(label) + kComma + Field(value) + kLf;
}

// The list of known kinds, built on first use. The name lookups and the body text depend on it,
// while the titles in CreateResultHeaderText() are a separate switch that a new kind has to be
// added to as well.
const QMap<int, QPair<QString, QString>> &KindTable()
{
    static const QMap<int, QPair<QString, QString>> table{
        {RESULT_KIND_FWUP, {QStringLiteral("revup"), QStringLiteral("revup_%1.csv")}},
        {RESULT_KIND_CONFIG_IMPORT, {QStringLiteral("cfg_import"), QStringLiteral("cfg_import_%1.csv")}},
        {RESULT_KIND_CONFIG_EXPORT, {QStringLiteral("cfg_export"), QStringLiteral("cfg_export_%1.csv")}},
    };
    return table;
}

// Common end of the failure paths: the message box appears only with a parent, and the returned
// outcome keeps written at its default false.
StResultReportOutcome Failed(const QString &path, const QString &error, QWidget *parent)
{
    StResultReportOutcome outcome;
    outcome.path = path;
    outcome.error = error;
    if (parent)
        QMessageBox::information(parent, QStringLiteral("Unable to open file"), error, QMessageBox::Ok);
    return outcome;
}

} // namespace

bool GetResultKindNames(int kind, QString *folderName, QString *fileNamePattern)
{
    // Either output pointer may be null. For an unknown kind the requested texts are cleared, so a
    // caller's earlier value does not survive.
    const auto found = KindTable().constFind(kind);
    const bool known = found != KindTable().constEnd();
    if (folderName)
        *folderName = known ? found->first : QString();
    if (fileNamePattern)
        *fileNamePattern = known ? found->second : QString();
    return known;
}

QString GetResultFolderName(int kind)
{
    QString folder;
    GetResultKindNames(kind, &folder, nullptr);
    return folder;
}

QString GetResultFileNamePattern(int kind)
{
    QString pattern;
    GetResultKindNames(kind, nullptr, &pattern);
    return pattern;
}

QString CreateResultHeaderText(int kind, StResultSummary summary)
{
    QString title;
    switch (kind) {
    // The titles carry their line end inside the translated text, so none is added at the append
    // below; a translation has to keep it.
    case RESULT_KIND_FWUP: title = Tr("ファームウェア更新の実行結果\n"); break;
    case RESULT_KIND_CONFIG_IMPORT: title = Tr("CONFIGインポートの実行結果\n"); break;
    case RESULT_KIND_CONFIG_EXPORT: title = Tr("CONFIGエクスポートの実行結果\n"); break;
    default: return QString();
    }
    QString text = QStringLiteral("%1 %2").arg(QStringLiteral(TZN_PRODUCT_NAME), QStringLiteral(TZN_PRODUCT_VERSION)) + kLf;
    text += title;
    text += Tr("-----\n");
    text += Tr("[サマリー]\n");
    text += Row("実行台数", summary.targetCount);
    text += Row("開始日時", summary.startTime);
    return text;
}

QString CreateResultCsvText(int kind, StResultSummary summary)
{
    // Matches the empty header text of an unknown kind, so the joined report is empty too.
    if (!KindTable().contains(kind))
        return QString();
    const bool fwup = kind == RESULT_KIND_FWUP;
    QString text = Row("完了日時", summary.endTime);
    text += Tr("-----") + kLf;
    text += Tr("結果") + kComma + Tr("台数") + kLf;
    text += Row("完了", summary.completedCount);
    if (fwup)
        text += Row("転送のみ完了", summary.transferOnlyCount);
    text += Row("失敗", summary.failedCount);
    if (fwup)
        text += Row("未実施", summary.notExecutedCount);
    text += Row("中断", summary.abortedCount);
    text += Tr("-----") + kLf;
    text += Tr("[実行結果の詳細]") + kLf;
    text += Tr("実行結果") + kComma + Tr("経路") + kComma + Tr("機種名") + kComma + Tr("機器名または機器ラベル") + kComma;
    // The columns here and the values collected per detail below have to stay in the same order
    // for each kind.
    if (fwup)
        text += Tr("更新に使用したファイル") + kComma + Tr("ファイルのリビジョン") + kComma + Tr("更新前のファームウェアリビジョン")
                + kComma + Tr("更新後のファームウェアリビジョン") + kComma + kLf;
    else if (kind == RESULT_KIND_CONFIG_IMPORT)
        text += Tr("インポートしたCONFIGファイル") + kLf;
    else
        text += Tr("エクスポートされたCONFIGのファイル名") + kLf;

    for (const StResultDetail &detail : summary.details) {
        QStringList values{detail.result, detail.route, detail.modelName, detail.deviceName};
        if (fwup)
            values << detail.fwFile << detail.fwFileRevision << detail.revisionBefore << detail.revisionAfter;
        else if (kind == RESULT_KIND_CONFIG_IMPORT)
            values << detail.configFile;
        else
            values << detail.exportedConfig;
        // A comma follows each value, the last included: OK, PC-3, M, sw1 and a.cfg give
        // "OK,PC-3,M,sw1,a.cfg,".
        for (const QString &value : values)
            text += Field(value) + kComma;
        text += kLf;
    }
    return text;
}

QString CreateFwupResultHeaderText(StResultSummary summary)
{
    return CreateResultHeaderText(RESULT_KIND_FWUP, summary);
}

QString CreateConfigImportResultHeaderText(StResultSummary summary)
{
    return CreateResultHeaderText(RESULT_KIND_CONFIG_IMPORT, summary);
}

QString CreateConfigExportResultHeaderText(StResultSummary summary)
{
    return CreateResultHeaderText(RESULT_KIND_CONFIG_EXPORT, summary);
}

QString CreateFwupResultCsvText(StResultSummary summary)
{
    return CreateResultCsvText(RESULT_KIND_FWUP, summary);
}

QString CreateConfigImportResultCsvText(StResultSummary summary)
{
    return CreateResultCsvText(RESULT_KIND_CONFIG_IMPORT, summary);
}

QString CreateConfigExportResultCsvText(StResultSummary summary)
{
    return CreateResultCsvText(RESULT_KIND_CONFIG_EXPORT, summary);
}

StResultReportOutcome WriteResultReport(int kind, const QString &path, QWidget *parent,
                                        const StResultSummary &summary)
{
    const QString text = CreateResultHeaderText(kind, summary) + CreateResultCsvText(kind, summary);
    // The locale's encoding, without a byte-order mark.
    std::unique_ptr<QTextEncoder> encoder(QTextCodec::codecForLocale()->makeEncoder(QTextCodec::IgnoreHeader));
    const QByteArray bytes = encoder->fromUnicode(text);

    // QSaveFile collects the bytes in a temporary file, so an existing report at path stays
    // untouched until the commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Failed(path, file.errorString(), parent);
    QString error;
    if (file.write(bytes) != bytes.size()) {
        // The reason is read first, since the cancel and commit that follow could replace it.
        // After cancelWriting() a commit discards the temporary file instead of moving it over
        // path.
        error = file.errorString();
        file.cancelWriting();
        CommitWholeFile(file);
        return Failed(path, error, parent);
    }
    if (!CommitWholeFile(file, &error))
        return Failed(path, error, parent);
    StResultReportOutcome outcome;
    outcome.written = true;
    outcome.path = path;
    return outcome;
}

StResultReportOutcome SaveResultReport(int kind, QWidget *parent, const StResultSummary &summary)
{
    QString folderName;
    QString pattern;
    GetResultKindNames(kind, &folderName, &pattern);
    const QString folder = GetFolderPath(4) + QLatin1Char('/') + folderName + QLatin1Char('/');
    if (!QDir().mkpath(folder))
        return Failed(folder, QCoreApplication::translate("ResultReport", "Cannot create the folder %1").arg(folder),
                      parent);
    // An unknown kind has no pattern and gets the bare time stamp as its file name, without an
    // extension.
    if (pattern.isEmpty())
        pattern = QStringLiteral("%1");
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    const QFileInfo first(folder + pattern.arg(stamp));
    QString path = first.filePath();
    // A second save within the same second keeps the first file.
    for (int n = 2; QFileInfo::exists(path); ++n) {
        // With a stamp S, an existing revup_S.csv leads to revup_S_2.csv, then revup_S_3.csv. The
        // dot is added back only when there is an extension, as suffix() leaves it out.
        const QString suffix = first.suffix().isEmpty() ? QString() : QLatin1Char('.') + first.suffix();
        path = folder + first.completeBaseName() + QStringLiteral("_%1").arg(n) + suffix;
    }
    return WriteResultReport(kind, path, parent, summary);
}
