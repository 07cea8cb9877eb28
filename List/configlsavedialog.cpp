#include "configlsavedialog.h"

ConfiglSaveDialog::ConfiglSaveDialog(const unsigned char *mac, QWidget *parent)
    : CConfigTransferDialog(mac, tr("CONFIGのエクスポート"),
                            {{QStringLiteral("label_title"), tr("CONFIGのエクスポート")},
                             {QStringLiteral("label_detail"), tr("エージェントのCONFIGをファイルにエクスポートします。")}},
                            parent)
{
}
