/*
 * Opens the file and folder choosers and tells the user why a chosen file can't be read.
 * ChooseFile uses the function set by SetFileChooserFunction when there is one, and Qt's own
 * dialogs otherwise.
 */
#include "file_chooser.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace {
// A static inside a function is created on first use, so it is ready even for callers that run
// during static initialisation.
FileChooserFunction &Installed()
{
    static FileChooserFunction function;
    return function;
}

QString ChosenFileRefusalText(EWholeFileRead result, qint64 maxBytes)
{
    const char *text = nullptr;
    switch (result) {
    case EWholeFileRead::Ok:
        return QString();
    case EWholeFileRead::NotRegularFile:
        text = QT_TRANSLATE_NOOP("FileChooser", "選択したファイルは通常のファイルではないため、読み込めません。\n"
                                                "フォルダや特殊なファイルは選択できません。");
        break;
    case EWholeFileRead::Unreadable:
        text = QT_TRANSLATE_NOOP("FileChooser", "選択したファイルを読み込めませんでした。\n"
                                                "ファイルが存在し、読み取りが許可されているか確認してください。");
        break;
    case EWholeFileRead::TooLarge:
        // Whole megabytes, rounded down: 10485760 bytes shows 10, and 1500000 shows 1.
        return QCoreApplication::translate("FileChooser", "選択したファイルは大きすぎるため、読み込めません。（上限 %1 MB）")
            .arg(maxBytes / (1024 * 1024));
    case EWholeFileRead::NoMemory:
        text = QT_TRANSLATE_NOOP("FileChooser", "メモリが不足しているため、選択したファイルを読み込めませんでした。");
        break;
    }
    // QT_TRANSLATE_NOOP only marks the texts for translation; the lookup happens here.
    return text ? QCoreApplication::translate("FileChooser", text) : QString();
}
} // namespace

QString ChooseFile(QWidget *parent, EChooserKind kind, const QString &title, const QString &start,
                   const QString &filter)
{
    // The installed function replaces the dialogs for every kind and also gets the filter, which
    // the Folder case below ignores.
    if (Installed())
        return Installed()(parent, kind, title, start, filter);
    switch (kind) {
    case EChooserKind::OpenFile:
        return QFileDialog::getOpenFileName(parent, title, start, filter);
    case EChooserKind::SaveFile:
        return QFileDialog::getSaveFileName(parent, title, start, filter);
    case EChooserKind::Folder:
        return QFileDialog::getExistingDirectory(parent, title, start);
    }
    return QString();
}

// Passing an empty function brings back the Qt dialogs.
void SetFileChooserFunction(FileChooserFunction function)
{
    Installed() = std::move(function);
}

// Returns true when a refusal was shown, so the caller knows to stop; Ok shows nothing.
bool ShowChosenFileRefusal(QWidget *parent, EWholeFileRead result, qint64 maxBytes)
{
    if (result == EWholeFileRead::Ok)
        return false;
    QMessageBox::warning(parent, QCoreApplication::translate("FileChooser", "警告"),
                         ChosenFileRefusalText(result, maxBytes), QMessageBox::Ok);
    return true;
}
