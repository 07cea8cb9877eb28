#include "configapplydialog.h"

configapplydialog::configapplydialog(const unsigned char *mac, QWidget *parent)
    : CConfigTransferDialog(mac, tr("CONFIGのインポート"),
                            {{QStringLiteral("label_3"),
                              tr("指定したCONFIGファイルをエージェントにインポートします。\n※ CONFIGのインポート完了後、エージェントは再起動されます。")}},
                            parent)
{
}
