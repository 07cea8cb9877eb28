#ifndef IPADDRSETDIALOG_H
#define IPADDRSETDIALOG_H

// The switch IP address dialog: DHCP, or a fixed address with its mask, set
// through the management protocol for the VLAN the caller read. The request
// runs on a request thread; while the switch answers the dialog stays
// painting and refuses a second OK.

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QString>

namespace Ui {
class ipaddrsetdialog;
}
class CSwitchRequestRunner;
class QLineEdit;

class ipaddrsetdialog : public QDialog
{
    Q_OBJECT
public:
    ipaddrsetdialog(const QByteArray &mac, bool dhcp, const QString &address, const QString &netmask, int vlanId,
                    QWidget *parent = nullptr);
    ~ipaddrsetdialog() override;

    // Checks what was typed and starts the request: 0 when it was sent on
    // its way, -1 when it was refused here (the user was told why). The
    // outcome is reported when the switch has answered; a success accepts.
    int SetIpAddress();
    bool IsBusy() const;

    // An address and mask that are four numbers each: refuses 0.0.0.0,
    // 255.255.255.255, loopback, multicast, a mask whose ones are not
    // contiguous from the left, and the network or broadcast address of the
    // mask (masks up to /30). True when the pair may be sent; otherwise
    // false with the user's message. Texts that are not four numbers from 0
    // to 255 pass: the controller refuses them.
    static bool CheckAddress(const QString &address, const QString &netmask, QString *message);

public slots:
    void reject() override;

private slots:
    void on_okbtn_clicked();
    void on_radioButtonDHCP_toggled(bool checked);
    void on_radioButtonNoDHCP_toggled(bool checked);
    void on_lineEditIpSubnet_textChanged(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Finish(int result, bool dhcp, const QString &address);
    void SetWorking(bool working);

    Ui::ipaddrsetdialog *ui;
    QByteArray m_mac;
    int m_vlanId;
    QList<QLineEdit *> m_addressEdits;
    QList<QLineEdit *> m_maskEdits;
    CSwitchRequestRunner *m_runner;
};

#endif // IPADDRSETDIALOG_H
