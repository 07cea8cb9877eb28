#ifndef SETTING_CONFIRM_BOX_H
#define SETTING_CONFIRM_BOX_H

// The question the tagged VLAN and mirroring screens ask before they hand
// their edit over: OK only on view, Cancel the hidden default (Escape and
// the close box answer it), the details opened and their button hidden.

#include <QString>

class QMessageBox;

// Runs the box modally and returns its answer. *slot holds the box while it
// runs, so that the screen's close handling can take it away; it is null
// again afterwards. cancelText, when not empty, names the hidden Cancel.
int ExecSettingConfirmation(QMessageBox **slot, const QString &title, const QString &text, const QString &details,
                            const QString &cancelText = QString());

#endif // SETTING_CONFIRM_BOX_H
