#ifndef EXEC_CONFIG_DIALOG_H
#define EXEC_CONFIG_DIALOG_H

// Runs the single-switch CONFIG import / export dialog modally for the agent
// with that MAC and deletes it afterwards; a MAC that is not 6 bytes is only
// logged.

#include <QByteArray>

class QWidget;

void ExecConfigApplyDialog(QWidget *parent, const QByteArray &mac);
void ExecConfigSaveDialog(QWidget *parent, const QByteArray &mac);

#endif // EXEC_CONFIG_DIALOG_H
