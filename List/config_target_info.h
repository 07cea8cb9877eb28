#ifndef CONFIG_TARGET_INFO_H
#define CONFIG_TARGET_INFO_H

// The records of the bulk CONFIG operations: the execution list that the
// selection dialogs build, and the target rows of the bulk dialogs.

#include <QByteArray>
#include <QList>
#include <QString>

// One file choice: the agent and its file (the CONFIG to import, or the
// file to write on export).
struct StConfigFileSelInfo
{
    QByteArray mac;
    QString filePath;
    QString text;   // always empty
};

// One selected agent. The route is the first member, as the route sort
// needs it.
struct StConfigTargetInfo
{
    QString route;
    QString label;
    QString modelName;
    QString deviceName;
    int state = 0;          // 0 waiting, 1 completed, 3 aborted, 4 failed
    QByteArray mac;
    QString filePath;
    int result = 0;         // ETznRet of the transfer
    int switchResult = 0;
    int otherError = 0;

    // The label, or the device name when there is no label.
    QString Name() const { return label.isEmpty() ? deviceName : label; }
};

#endif // CONFIG_TARGET_INFO_H
