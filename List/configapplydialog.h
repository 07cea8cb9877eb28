#ifndef CONFIGAPPLYDIALOG_H
#define CONFIGAPPLYDIALOG_H

// The single-switch CONFIG import dialog.

#include "config_transfer_dialog.h"

class configapplydialog : public CConfigTransferDialog
{
    Q_OBJECT
public:
    // mac: the agent's 6 MAC bytes (null gives an all-zero MAC).
    configapplydialog(const unsigned char *mac, QWidget *parent = nullptr);
};

#endif // CONFIGAPPLYDIALOG_H
