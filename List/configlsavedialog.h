#ifndef CONFIGLSAVEDIALOG_H
#define CONFIGLSAVEDIALOG_H

// The single-switch CONFIG export dialog.

#include "config_transfer_dialog.h"

class ConfiglSaveDialog : public CConfigTransferDialog
{
    Q_OBJECT
public:
    // mac: the agent's 6 MAC bytes (null gives an all-zero MAC).
    ConfiglSaveDialog(const unsigned char *mac, QWidget *parent = nullptr);
};

#endif // CONFIGLSAVEDIALOG_H
