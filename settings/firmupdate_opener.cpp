/*
 * Checks the MAC's length before constructing the firmware update dialog for it.
 */
#include "firmupdate_opener.h"

#include "firmupdatedialog.h"

QDialog *CreateFirmupdateDialog(QWidget *parent, const QByteArray &mac)
{
    if (mac.size() != 6)
        return nullptr;
    return new firmupdatedialog(mac, parent);
}
