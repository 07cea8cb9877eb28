#ifndef FIRMUPDATE_OPENER_H
#define FIRMUPDATE_OPENER_H

// Builds the single-switch firmware update dialog for the switch with that
// MAC (6 bytes), with parent as its parent, not yet shown; the caller runs
// and deletes it. Null for a MAC that is not 6 bytes. The dialog follows the
// transfer's progress from the store's notices for its own MAC.

#include <QByteArray>

class QDialog;
class QWidget;

QDialog *CreateFirmupdateDialog(QWidget *parent, const QByteArray &mac);

#endif // FIRMUPDATE_OPENER_H
