#include "firmupdate_opener.h"

#include "tzn_standard_c_lib.h"

#include <QString>

QDialog *CreateFirmupdateDialog(QWidget *, const QByteArray &mac)
{
    OutputDebugLog(QStringLiteral("CreateFirmupdateDialog %1: the firmware update dialog is not available")
                       .arg(QString::fromLatin1(mac.toHex())));
    return nullptr;
}
