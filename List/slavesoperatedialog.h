#ifndef SLAVESOPERATEDIALOG_H
#define SLAVESOPERATEDIALOG_H

// The bulk CONFIG export: one CSlavesOperateThread per switch, each writing
// the switch's CONFIG into its file of the run folder.

#include "slaves_config_dialog.h"

class SlavesOperateDialog : public CSlavesConfigDialog
{
    Q_OBJECT
public:
    SlavesOperateDialog(const QList<StConfigFileSelInfo> &list, QWidget *parent = nullptr);

protected:
    CConfigTransferThread *CreateThread(const QByteArray &mac, const QString &path) override;
};

#endif // SLAVESOPERATEDIALOG_H
