#include "file_chooser.h"

#include <QFileDialog>

namespace {
FileChooserFunction &Installed()
{
    static FileChooserFunction function;
    return function;
}
} // namespace

QString ChooseFile(QWidget *parent, EChooserKind kind, const QString &title, const QString &start,
                   const QString &filter)
{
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

void SetFileChooserFunction(FileChooserFunction function)
{
    Installed() = std::move(function);
}
