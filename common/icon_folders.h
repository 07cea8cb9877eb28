#ifndef ICON_FOLDERS_H
#define ICON_FOLDERS_H

// The folders that hold the pictures users choose for devices the program
// does not know ("icon" beside the executable, then the installed data
// folders that have one), and the one rule by which a name from the label
// file (which an imported file may set) reaches a file there.

#include <QString>
#include <QStringList>

// The icon folders, cleaned, without repeats, in the order they are searched.
QStringList IconFolderList();

// True for a bare file name: not empty, not "." or "..", without any
// separator, so it names a file inside a folder and nothing else.
bool IsBareIconName(const QString &name);

// The path of the bare file name in the first icon folder that holds it as a
// file; "" for a name that is not bare or is found in no icon folder.
QString FindIconFile(const QString &name);
// The same within folders (an IconFolderList() taken once for many names).
QString FindIconFile(const QString &name, const QStringList &folders);

// A device icon path as the device-model table names it (a resource, or
// "icon/" and a file name) or a bare name of the label file, as a loadable
// path: a resource as it is, a bare name found in an icon folder, else the
// default picture of the icon folders.
QString ResolveIconPath(const QString &path);

#endif // ICON_FOLDERS_H
