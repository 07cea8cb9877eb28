/*
 * Sets the shared CONFIG dialog to export and supplies its per-switch worker thread.
 */
#include "slavesoperatedialog.h"

#include "config_transfer_threads.h"

SlavesOperateDialog::SlavesOperateDialog(const QList<StConfigFileSelInfo> &list, QWidget *parent)
    : CSlavesConfigDialog(eExport, list, parent)
{
    // Called here because during the base constructor a virtual call would not yet reach this
    // class's CreateThread.
    Begin();
}

CConfigTransferThread *SlavesOperateDialog::CreateThread(const QByteArray &mac, const QString &path)
{
    return new CSlavesOperateThread(this, mac, path);
}
