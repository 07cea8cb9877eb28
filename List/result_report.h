#ifndef RESULT_REPORT_H
#define RESULT_REPORT_H

// The result report of a bulk operation (firmware update, CONFIG import,
// CONFIG export): a short summary and a comma-separated table with one line
// per target switch. The bulk dialogs fill the records while they run, save
// the report into the result folder when a run ends, and offer a button that
// writes the same text where the user chooses.
//
// The file is written in the locale's encoding without a byte-order mark,
// with LF line ends. Values are CSV fields: quoted when they hold a comma, a
// quote or a line break, and with a leading apostrophe when a spreadsheet
// would take them for a formula, so a switch's name can neither shift the
// table nor run in the user's spreadsheet.

#include <QList>
#include <QString>

class QWidget;

// The kinds of report (EResultKind).
enum EResultKind : int {
    RESULT_KIND_FWUP = 0,
    RESULT_KIND_CONFIG_IMPORT = 1,
    RESULT_KIND_CONFIG_EXPORT = 2,
};

// One target switch; members that do not belong to the report's kind stay
// empty and are not written.
struct StResultDetail {
    QString result;            // the text of the dialog's result column
    QString route;
    QString modelName;
    QString deviceName;        // device name or label
    QString fwFile;            // firmware update: the file used
    QString fwFileRevision;    // its revision
    QString revisionBefore;
    QString revisionAfter;
    QString configFile;        // CONFIG import: the file imported
    QString exportedConfig;    // CONFIG export: the exported file's name
};

// The report: texts the caller has formatted, and the lines to write.
struct StResultSummary {
    QString startTime;
    QString targetCount;
    QString endTime;
    QString completedCount;
    QString abortedCount;
    QString transferOnlyCount;   // firmware update only
    QString failedCount;
    QString notExecutedCount;    // firmware update only
    QList<StResultDetail> details;
};

// Folder name and file-name pattern ("%1" stands for the time) of a kind;
// false and empty texts for any other kind.
bool GetResultKindNames(int kind, QString *folderName, QString *fileNamePattern);
QString GetResultFolderName(int kind);
QString GetResultFileNamePattern(int kind);

// The header (product, title, summary start) and the body (the rest of the
// summary and the table); empty texts for a kind outside 0 to 2.
QString CreateResultHeaderText(int kind, StResultSummary summary);
QString CreateResultCsvText(int kind, StResultSummary summary);
QString CreateFwupResultHeaderText(StResultSummary summary);
QString CreateConfigImportResultHeaderText(StResultSummary summary);
QString CreateConfigExportResultHeaderText(StResultSummary summary);
QString CreateFwupResultCsvText(StResultSummary summary);
QString CreateConfigImportResultCsvText(StResultSummary summary);
QString CreateConfigExportResultCsvText(StResultSummary summary);

// What became of a report: written to path, or the reason it was not.
struct StResultReportOutcome {
    bool written = false;
    QString path;
    QString error;
};

// Writes the report (header and body) as the whole new content of path. When
// it fails and parent is given, a message box titled "Unable to open file"
// on parent shows the reason; the caller learns it from the outcome either
// way.
StResultReportOutcome WriteResultReport(int kind, const QString &path, QWidget *parent,
                                        const StResultSummary &summary);

// The automatic save: into the result folder's folder of the kind (made
// when missing), named by the pattern with the local time as
// yyyyMMddhhmmss; a second report within the same second gets "_2", "_3",
// ... before the extension instead of replacing the first. A folder that
// cannot be made is reported like a file that cannot be written.
StResultReportOutcome SaveResultReport(int kind, QWidget *parent, const StResultSummary &summary);

#endif // RESULT_REPORT_H
