#ifndef CONFIGLSAVEDIALOG_H
#define CONFIGLSAVEDIALOG_H

// The single-switch CONFIG export dialog: the user names a file and the
// dialog writes the agent's CONFIG into it, then shows the result.

#include "config_transfer_dialog.h"

class ConfiglSaveDialog : public CConfigTransferDialog
{
    Q_OBJECT
public:
    // mac: the agent's 6 MAC bytes (null gives an all-zero MAC).
    ConfiglSaveDialog(const unsigned char *mac, QWidget *parent = nullptr);

    QString GetLastFolder() const { return m_lastFolder; }

private slots:
    void on_pushButtonExecute_clicked();

private:
    void ShowResult(const StTznRetWithSwitchResult &result);

    QString m_lastFolder;
};

#endif // CONFIGLSAVEDIALOG_H
