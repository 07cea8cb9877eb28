#ifndef TZN_VLAN_ID_SETTING_H
#define TZN_VLAN_ID_SETTING_H

// The VLAN registration dialog: the user edits the system's registered VLANs
// (entry number, VLAN ID, name) in a table of at most 32 rows, VLAN 1
// "default" first and fixed. The dialog reads the main window's list when it
// is built and hands the edited list back on OK, which rewrites the label
// settings file. It deletes itself when it closes.

#include "vlan_data.h"

#include <QDialog>
#include <QList>
#include <QString>

class QMessageBox;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace Ui {
class VlanIdSettingDialog;
}

class CTZNVlanIdSetting : public QDialog
{
    Q_OBJECT
public:
    explicit CTZNVlanIdSetting(QWidget *parent = nullptr);
    ~CTZNVlanIdSetting() override;

    // The validation message of key 0..4; "" (and a debug line) for others.
    static QString getMessageDispString(int key);

    static constexpr int kRows = kMaxRegisteredVlans;

public slots:
    void on_VlanIdTableWidget_itemChanged(QTableWidgetItem *item);
    void onSettingAddSlot();
    void onSettingDeleteSlot();
    void onSettingOkSlot();
    void onSettingCancelSlot();

private:
    void InitTableHeader(QTableWidget *table);
    void InitTableRows(QTableWidget *table);
    void RedrawTable(QTableWidget *table);
    void UpdateAddButtonState();
    // OK is usable while every used row has an entry number, a VLAN ID and
    // a name.
    void UpdateOkButtonState();
    int ShowMessage(const QString &title, const QString &text);
    // The records of the rows whose VLAN ID is filled in, skipping row skip.
    QList<vlanData> RowsAsList(int skip) const;
    QString CellText(int row, int column) const;
    void ValidateNumber(QTableWidgetItem *item, int min, int max, int rangeKey, int duplicateKey);

    Ui::VlanIdSettingDialog *m_ui;
    QMessageBox *m_msgBox = nullptr;
    QPushButton *m_deleteButton[kRows] = {};
    QList<vlanData> m_vlanList;
    int m_rowCount = 0;
};

#endif // TZN_VLAN_ID_SETTING_H
