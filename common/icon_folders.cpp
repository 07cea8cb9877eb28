/*
 * Turns icon names into file paths by searching a list of folders in order, the first hit winning.
 * ResolveIconPath strips the prefix and relies on FindIconFile, whose bare-name test keeps the
 * search inside those folders. The one-argument FindIconFile rebuilds the folder list on each
 * call.
 */
#include "icon_folders.h"

#include "tzn_standard_c_lib.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QStringList IconFolderList()
{
    QStringList folders;
    folders << QDir::cleanPath(GetFolderPath(0) + QStringLiteral("/icon"));
    for (const QString &folder :
         QStandardPaths::locateAll(QStandardPaths::AppDataLocation, QStringLiteral("icon"), QStandardPaths::LocateDirectory)) {
        const QString clean = QDir::cleanPath(folder);
        if (!folders.contains(clean))
            folders << clean;
    }
    return folders;
}

bool IsBareIconName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && !name.contains(QChar(0));
}

QString FindIconFile(const QString &name)
{
    return IsBareIconName(name) ? FindIconFile(name, IconFolderList()) : QString();
}

QString FindIconFile(const QString &name, const QStringList &folders)
{
    if (!IsBareIconName(name))
        return QString();
    for (const QString &folder : folders) {
        const QFileInfo file(folder + QLatin1Char('/') + name);
        if (file.isFile())
            return file.filePath();
    }
    return QString();
}

QString ResolveIconPath(const QString &path)
{
    if (path.startsWith(QLatin1String(":/")))
        return path;
    QString name = path;
    // "icon/a.png" becomes "a.png". "icon/sub/a.png" becomes "sub/a.png", which still has a
    // separator and so ends at the default picture.
    if (name.startsWith(QLatin1String("icon/")))
        name = name.mid(5);
    // Only a bare file name inside the icon folders: a name from the label
    // file never reaches another folder.
    const QString found = FindIconFile(name);
    if (!found.isEmpty())
        return found;
    const QString fallback = FindIconFile(QStringLiteral("A00_default.png"));
    if (!fallback.isEmpty())
        return fallback;
    // first() is valid because the folder beside the executable is added unconditionally. The
    // returned path names no existing file in this case.
    return IconFolderList().first() + QStringLiteral("/A00_default.png");
}
