#ifndef CAPTURE_CHECK_H
#define CAPTURE_CHECK_H

// Whether this process may send and capture raw Ethernet frames, checked at
// start so that a user without the rights learns what is missing instead of
// meeting a silent, empty network.

#include <QByteArray>
#include <QString>
#include <QStringList>

// The capabilities the program needs for raw Ethernet that the "CapEff:"
// line of a /proc/<pid>/status text does not hold, by their setcap names
// ("cap_net_raw", "cap_net_admin"); both when the line is missing or bad.
QStringList MissingCaptureCapabilities(const QByteArray &procStatus);

// Empty when this process can open interfaceName for capture; otherwise one
// line saying what is missing and how to grant it (executable names the
// program file for the setcap command). With an empty interfaceName only the
// process's capabilities are checked.
QString CaptureProblem(const QString &interfaceName, const QString &executable);

#endif // CAPTURE_CHECK_H
