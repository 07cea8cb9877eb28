#ifndef SWITCH_LABEL_COMMENT_H
#define SWITCH_LABEL_COMMENT_H

// The label and the comment of a switch are the program's own, not the
// switch's: the label lives in the store (and its label file), the comment
// in the snapshot. Both dialogs that edit them store through these, and the
// main window's areas that show them are told to redraw.

#include <QByteArray>
#include <QString>

void ApplySwitchLabel(const QByteArray &mac, const QString &label);
void ApplySwitchComment(const QByteArray &mac, const QString &comment);

#endif // SWITCH_LABEL_COMMENT_H
