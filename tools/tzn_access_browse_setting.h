#ifndef TZN_ACCESS_BROWSE_SETTING_H
#define TZN_ACCESS_BROWSE_SETTING_H

// The web-access URL of one device: the default (the device's own address
// over http) or a URL of the user's own, in which "<IP_ADDR>" stands for the
// device's address. Kept in the label settings; the dialog stores it only
// when it is a web address, since the desktop opens it later.

#include "ui_tzn_access_browse_setting.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

class CModelInfo;

class CTZNAccessBrowseSetting : public QDialog
{
    Q_OBJECT
public:
    CTZNAccessBrowseSetting(QWidget *parent, CModelInfo *modelInfo, const QByteArray &mac, const QString &ipAddr);
    ~CTZNAccessBrowseSetting() override;

    // 0 title, 1 default option, 2 own URL option, 3 the hint below the edit;
    // others give an empty text.
    QString getDispString(int number) const;

private slots:
    void onSettingOkSlot();
    void onSettingCancelSlot();
    void onSelectDefaultUrl(bool checked);
    void onSelectAnyUrl(bool checked);

private:
    void SelectOption(bool useDefault);

    Ui::AccessBrowseSettingDialog ui;
    CModelInfo *m_modelInfo;
    QByteArray m_macAddr;
    QString m_ipAddr;   // kept for the opener; not shown
};

#endif // TZN_ACCESS_BROWSE_SETTING_H
