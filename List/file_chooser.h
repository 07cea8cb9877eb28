#ifndef FILE_CHOOSER_H
#define FILE_CHOOSER_H

// The one way in which the bulk and per-switch transfer dialogs ask the user
// for a file or a folder. The real dialogs are the desktop's; a test (or any
// caller that already knows the answer) installs a function that answers
// instead. An empty answer means the user cancelled. A chosen file that
// the bounded reader refused is explained to the user the same way in every
// dialog.

#include "whole_file.h"

#include <QString>
#include <QtGlobal>

#include <functional>

class QWidget;

enum class EChooserKind { OpenFile, SaveFile, Folder };

using FileChooserFunction = std::function<QString(QWidget *parent, EChooserKind kind, const QString &title,
                                                  const QString &start, const QString &filter)>;

// Asks through the installed function, or through the desktop's dialog when
// none is installed. GUI thread only.
QString ChooseFile(QWidget *parent, EChooserKind kind, const QString &title, const QString &start,
                   const QString &filter = QString());

// Installs the function that answers from now on; an empty function brings
// the desktop's dialogs back. GUI thread only.
void SetFileChooserFunction(FileChooserFunction function);

// Tells the user in a warning box why the chosen file was not read
// (maxBytes: the bound the reader applied). False, with nothing shown, when
// it was read (Ok). GUI thread only.
bool ShowChosenFileRefusal(QWidget *parent, EWholeFileRead result, qint64 maxBytes);

#endif // FILE_CHOOSER_H
