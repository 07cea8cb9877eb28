#ifndef GRV8675_SETTING_TAG_VLAN_H
#define GRV8675_SETTING_TAG_VLAN_H

// The tagged VLAN screen of one port of a GRV6958 switch: access or trunk
// port, its access or native VLAN, and the VLANs a trunk port joins. A
// top-level widget that the settings window shows application-modal while it
// runs its own event loop; the screen quits that loop when it closes, and the
// window then reads the confirmed port entry with GetSettingData.
//
// The switch's VLAN list is taken once, from the record the screen receives:
// the window's live list may be reordered by a refresh while the screen is
// open, and the combo indices and check boxes must keep naming the VLANs
// they were built for.

#include "setting_edit_host.h"
#include "setting_records.h"

#include <QList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QEventLoop;
class QMessageBox;
class QTableWidgetItem;
class QVariant;

namespace Ui {
class GRV8675TagVlanSettingUi;
}

class CGRV8675SettingTagVlan : public QWidget
{
    Q_OBJECT
public:
    CGRV8675SettingTagVlan(QEventLoop *loop, const nowData_Switch &nowSwitch, const nowData_Port &nowPort,
                           CSettingEditHost *display);
    ~CGRV8675SettingTagVlan() override;

    // After the loop returned: false unless the user confirmed; else out
    // holds a nowData_Port whose entry of the current port is the one to send.
    bool GetSettingData(QVariant *out) const;

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void tagVlanModeChanged_GRV6958(int mode);
    void tagAccessVlanChanged_GRV6958(int index);
    void onStateChangeTagVlanIDCheckbox(int state);
    void onSettingOkSlot();
    void onSettingCancelSlot();
    void onSettingVLANSlot();

private:
    friend class TestTagVlanScreen;

    void CreateTagVlanTable();
    void ConnectTagVlanWidgets();
    void SetCurrentPortTagVlan();
    void AdjustTableSize();
    int ShowSettingConfirmMessage();
    QString GetSettingChangeDetail() const;
    int ShowMessage(const QString &title, const QString &text, bool okOnly);
    int CurrentPort() const;
    static QString VlanText(const vlanData &vlan);

    Ui::GRV8675TagVlanSettingUi *m_ui;
    nowData_Switch m_switchData;
    nowData_Port m_portData;
    CSettingEditHost *m_display;
    QEventLoop *m_loop;
    bool m_accepted = false;
    QMessageBox *m_msgBox = nullptr;
    StPortVlanEntry m_accessEntry;
    StPortVlanEntry m_trunkEntry;
    QComboBox *m_modeCombo = nullptr;
    QTableWidgetItem *m_vlanLabelItem = nullptr;
    QComboBox *m_vlanCombo = nullptr;
    QList<QCheckBox *> m_checkBoxes;
    // The switch's VLANs as the screen opened: the rows, the combo items
    // and the trunk entry's elements follow this one list.
    QList<vlanData> m_vlans;
};

#endif // GRV8675_SETTING_TAG_VLAN_H
