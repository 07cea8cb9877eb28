#ifndef CONFIGAPPLYDIALOG_H
#define CONFIGAPPLYDIALOG_H

// The single-switch CONFIG import dialog: the user picks a CONFIG file and
// the dialog sends it to the agent, then shows the result.

#include "config_transfer_dialog.h"

class QGroupBox;
class QResizeEvent;

class configapplydialog : public CConfigTransferDialog
{
    Q_OBJECT
public:
    // mac: the agent's 6 MAC bytes (null gives an all-zero MAC).
    configapplydialog(const unsigned char *mac, QWidget *parent = nullptr);

    QString GetFilePath() const { return m_filePath; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void on_pushButtonFileSelect_clicked();
    void on_pushButtonExecute_clicked();

private:
    void ShowResult(const StTznRetWithSwitchResult &result);

    QLabel *m_label3 = nullptr;
    QGroupBox *m_group = nullptr;
    QLineEdit *m_path = nullptr;
    QByteArray m_data;
    int m_readError = 0;   // the reason the chosen file was not read, or 0
    QString m_filePath;
};

#endif // CONFIGAPPLYDIALOG_H
