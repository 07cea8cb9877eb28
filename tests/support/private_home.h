// A run of the application's windows in a home of its own: the settings, the
// history and the single-instance server never meet the user's or another
// run's.

#ifndef TZN_PRIVATE_HOME_H
#define TZN_PRIVATE_HOME_H

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

// Points HOME and the XDG directories into home and names the application as
// the monitor names itself. False when the runtime directory cannot be made.
inline bool UsePrivateHome(const QString &home)
{
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toLocal8Bit());
    // The single-instance server lives here: private to this run.
    const QString runtime = home + QStringLiteral("/runtime");
    if (!QDir().mkpath(runtime))
        return false;
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    return true;
}

#endif
