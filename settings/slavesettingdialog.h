#ifndef SLAVESETTINGDIALOG_H
#define SLAVESETTINGDIALOG_H

// The agent settings dialog of one managed switch: snapshot participation
// (shown only), label and comment, the switch name and IP address dialogs,
// firmware update from the PC and CONFIG import / export, each section shown
// by the switch's model and firmware. For a switch with the settings window
// the main window keeps one of these, never shown, as that window's firmware
// runner and the receiver of the firmware progress.
//
// Requests to the switch run on a request thread; while one runs the
// buttons that would send more are off and the dialog does not close.

#include <QByteArray>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QVariant>

namespace Ui {
class SlaveSettingDialog;
}
class CSwitchRequestRunner;

class SlaveSettingDialog : public QDialog
{
    Q_OBJECT
public:
    SlaveSettingDialog(const QByteArray &mac, int modelNo, bool snapshot, QWidget *parent = nullptr);
    ~SlaveSettingDialog() override;

    // Reads the switch's IP address into the address field ("----" when it
    // cannot be read or is 0.0.0.0). With store, a valid address read is
    // also stored and announced; anything else keeps the old one.
    void UpdateIPAddressDisp(bool store);
    bool IsBusy() const;
    // The firmware update dialog kept for the settings window, or null.
    QDialog *FirmupdateDialog() const { return m_firmupdateDialog; }

signals:
    void NotifyStatusFWUpdate(int value);

public slots:
    void UpdateStatusFW(int value);
    void on_pushButtonUpdate_clicked_GRV8675(QVariant parent, QByteArray mac);
    void on_pushButtonUpdate_clicked();
    void on_lineEdit_ModelLabel_changed();
    void on_lineEdit_ModelComment_changed();
    void on_pushButtonConfigSave_clicked();
    void on_pushButtonConfigApply_clicked();
    void on_pushButtonSetSwitchName_clicked();
    void on_pushButtonIPSetting_clicked();
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void SetTitle();
    void HideSection(QWidget *section);
    void OpenIpDialog(int result, bool dhcp, const QString &address, const QString &netmask, int vlanId);
    void SetWorking(bool working);

    Ui::SlaveSettingDialog *ui;
    unsigned char m_macBytes[6] = {};
    QByteArray m_mac;
    int m_modelNo;
    bool m_snapshot;
    QString m_formTitle;
    bool m_addressShown = false;   // the IP section's first read was started
    QPointer<QDialog> m_firmupdateDialog;
    CSwitchRequestRunner *m_runner;
};

#endif // SLAVESETTINGDIALOG_H
