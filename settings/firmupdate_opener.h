#ifndef FIRMUPDATE_OPENER_H
#define FIRMUPDATE_OPENER_H

// Builds the single-switch firmware update dialog for the switch with that
// MAC (6 bytes), with parent as its parent, not yet shown; the caller runs
// and deletes it. Null when the dialog cannot be built (the reason is
// logged). The dialog takes the transfer's progress in a slot
// UpdateStatusFW(int) or UpdateStatusFW(qint64).

#include <QByteArray>

class QDialog;
class QWidget;

QDialog *CreateFirmupdateDialog(QWidget *parent, const QByteArray &mac);

#endif // FIRMUPDATE_OPENER_H
