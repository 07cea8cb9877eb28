#ifndef SSYSNAME_SETTING_DIALOG_H
#define SSYSNAME_SETTING_DIALOG_H

// The switch name dialog: back to the switch's default name (model name and
// serial number) or a name typed by the user, sent to the switch and
// confirmed by reading the name back. The requests run on a request thread;
// the dialog stays open, painting and refusing a second OK, until the
// switch has answered.

#include <QByteArray>
#include <QDialog>
#include <QString>

namespace Ui {
class SysNameSettingDialog;
}
class CSwitchRequestRunner;

class CSSysNameSettingDialog : public QDialog
{
    Q_OBJECT
public:
    CSSysNameSettingDialog(const QByteArray &mac, QWidget *parent = nullptr);
    ~CSSysNameSettingDialog() override;

    // The name the dialog opened with, or the name read back after a
    // confirmed change.
    QString GetSwitchName() const { return m_switchName; }
    // True while the switch is being asked.
    bool IsBusy() const;

    // The validator's rule: 0 to 63 printable ASCII characters (blank
    // included) other than the question mark.
    static QString NamePattern();

public slots:
    void reject() override;

private slots:
    void on_okbtn_clicked();
    void on_radiobutton_Default_checked(bool checked);
    void on_radiobutton_Any_checked(bool checked);

private:
    void Finish(int changeResult, int readResult, const QByteArray &readBack, bool toDefault,
                const QString &requested);
    void SetWorking(bool working);
    void Inform(const QString &text);
    void Warn(const QString &text);

    Ui::SysNameSettingDialog *ui;
    QByteArray m_mac;
    QString m_switchName;
    CSwitchRequestRunner *m_runner;
};

#endif // SSYSNAME_SETTING_DIALOG_H
