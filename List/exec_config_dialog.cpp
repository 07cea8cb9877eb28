/*
 * Turns an agent's MAC into a 6-byte array and runs the import or export dialog with it through
 * one shared template.
 */
#include "exec_config_dialog.h"

#include "configapplydialog.h"
#include "configlsavedialog.h"
#include "tzn_standard_c_lib.h"

namespace {
// Dialog needs a constructor taking the MAC bytes and a parent. exec() blocks until it closes, so
// deleting it right afterwards is fine.
template <typename Dialog>
void ExecConfigDialog(QWidget *parent, const QByteArray &mac)
{
    unsigned char bytes[6] = {};
    if (ConvertByteArrayToMacBytes(mac, bytes) != 0) {
        TZN_LOG_ERR(QStringLiteral("ConvertByteArrayToMacBytes"), -1);
        return;
    }
    auto *dialog = new Dialog(bytes, parent);
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    dialog->exec();
    delete dialog;
}
} // namespace

void ExecConfigApplyDialog(QWidget *parent, const QByteArray &mac)
{
    ExecConfigDialog<configapplydialog>(parent, mac);
}

void ExecConfigSaveDialog(QWidget *parent, const QByteArray &mac)
{
    ExecConfigDialog<ConfiglSaveDialog>(parent, mac);
}
