#ifndef GRV8675_SETTING_H
#define GRV8675_SETTING_H

// The item edit dialog of the switch settings window: it edits one switch
// item or one port item of the shown switch, for the port selected in the
// window. The window builds it with copies of its two records, runs it
// application-modal in a local event loop and afterwards reads the edited
// value back (GetSettingData), packed as the item needs it. The dialog sends
// nothing itself; ToThreadValue turns a packed port value into what the
// settings thread compares and sends.
//
// Everything the dialog shows of the window's VLAN lists is copied when it
// opens: a refresh of the window while the dialog is open changes neither
// what the user sees nor what OK packs.

#include "setting_edit_host.h"
#include "setting_records.h"

#include <QList>
#include <QVariant>
#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QEventLoop;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMessageBox;
class QRadioButton;
class QTableWidget;
namespace Ui {
class GRV8675SettingUi;
}

class CGRV8675Setting : public QWidget
{
    Q_OBJECT
public:
    // tab: the window's current tab (0 switch items, otherwise port items).
    CGRV8675Setting(int tab, int item, QEventLoop *loop, const nowData_Switch &nowSwitch,
                    const nowData_Port &nowPort, CSettingEditHost *display);
    ~CGRV8675Setting() override;

    // True when the user confirmed the change; *value then holds the packed
    // setting (left untouched for an item without editors).
    bool GetSettingData(int tab, QVariant *value);

    bool eventFilter(QObject *watched, QEvent *event) override;

    // Readers of the editors. A radio pair reads 1 when its radio of value 1
    // is checked, 0 when the other one is, and 1 when neither is.
    int isPowerSavingNormal() const;
    // The three loop detection values (threshold, action 0 or 2, time).
    nowData_Switch getLoopDetectSetting() const;
    // Use, sniffer port (0 when none is chosen) and each port's direction.
    nowData_Switch getMirroringSetting() const;
    int isLedOff() const;
    int isEeeOn() const;
    int isFlowControlOn() const;
    int isLoopDetectOn() const;
    int isQosOn() const;
    int isIgmpSnoopingOn() const;
    int getPoeSupply() const;

    // The question box while it is open, else null.
    QMessageBox *messageBox() const { return m_messageBox; }

public slots:
    void onSnifaPortRadiobuttonToggled1(bool checked);
    void onSnifaPortRadiobuttonToggled2(bool checked);
    void onSnifaPortRadiobuttonToggled3(bool checked);
    void onSnifaPortRadiobuttonToggled4(bool checked);
    void onSnifaPortRadiobuttonToggled5(bool checked);
    void onSnifaPortRadiobuttonToggled6(bool checked);
    void onSnifaPortRadiobuttonToggled7(bool checked);
    void onSnifaPortRadiobuttonToggled8(bool checked);
    void onSnifaPortRadiobuttonToggled9(bool checked);
    void onSnifaPortRadiobuttonToggled10(bool checked);
    void onSnifaPortRadiobuttonToggled11(bool checked);
    void onSnifaPortRadiobuttonToggled12(bool checked);
    void onSnifaPortRadiobuttonToggled13(bool checked);
    void onSnifaPortRadiobuttonToggled14(bool checked);
    void onSnifaPortRadiobuttonToggled15(bool checked);
    void onSnifaPortRadiobuttonToggled16(bool checked);
    void onSnifaPortRadiobuttonToggled17(bool checked);
    void onSnifaPortRadiobuttonToggled18(bool checked);
    void onSnifaPortRadiobuttonToggled19(bool checked);
    void onSnifaPortRadiobuttonToggled20(bool checked);
    void onSnifaPortRadiobuttonToggled21(bool checked);
    void onSnifaPortRadiobuttonToggled22(bool checked);
    void onSnifaPortRadiobuttonToggled23(bool checked);
    void onSnifaPortRadiobuttonToggled24(bool checked);
    void tagVlanModeChanged(int index);
    void tagVlanModeChanged_GRV6958(int index);
    void tagAccessVlanChanged_GRV6958(int index);
    void onStateChangeTagVlanIDCheckbox01(int state);
    void onStateChangeTagVlanIDCheckbox02(int state);
    void onStateChangeTagVlanIDCheckbox03(int state);
    void onStateChangeTagVlanIDCheckbox04(int state);
    void onStateChangeTagVlanIDCheckbox05(int state);
    void onStateChangeTagVlanIDCheckbox06(int state);
    void onStateChangeTagVlanIDCheckbox07(int state);
    void onStateChangeTagVlanIDCheckbox08(int state);
    void onStateChangeTagVlanIDCheckbox09(int state);
    void onStateChangeTagVlanIDCheckbox10(int state);
    void onStateChangeTagVlanIDCheckbox11(int state);
    void onStateChangeTagVlanIDCheckbox12(int state);
    void onStateChangeTagVlanIDCheckbox13(int state);
    void onStateChangeTagVlanIDCheckbox14(int state);
    void onStateChangeTagVlanIDCheckbox15(int state);
    void onStateChangeTagVlanIDCheckbox16(int state);
    void onStateChangeTagVlanIDCheckbox17(int state);
    void onStateChangeTagVlanIDCheckbox18(int state);
    void onStateChangeTagVlanIDCheckbox19(int state);
    void onStateChangeTagVlanIDCheckbox20(int state);
    void onStateChangeTagVlanIDCheckbox21(int state);
    void onStateChangeTagVlanIDCheckbox22(int state);
    void onStateChangeTagVlanIDCheckbox23(int state);
    void onStateChangeTagVlanIDCheckbox24(int state);
    void onStateChangeTagVlanIDCheckbox25(int state);
    void onStateChangeTagVlanIDCheckbox26(int state);
    void onStateChangeTagVlanIDCheckbox27(int state);
    void onStateChangeTagVlanIDCheckbox28(int state);
    void onStateChangeTagVlanIDCheckbox29(int state);
    void onStateChangeTagVlanIDCheckbox30(int state);
    void onStateChangeTagVlanIDCheckbox31(int state);
    void onStateChangeTagVlanIDCheckbox32(int state);
    void onStateChangeTagVlanIDCheckbox33(int state);
    void onSettingOkSlot();
    void onSettingCancelSlot();
    void onSettingVLANSlot();

private:
    friend class TestItemEditPort;
    friend class TestItemEditSwitch;
    friend class TestSettingsActions;

    void init(int tab, int item);
    void initHeader(QTableWidget *table);
    void initRowSwitch(QTableWidget *table, int item);
    void setSwitchRowSpans(QTableWidget *table, int row);
    // The row container of a switch item's editors in column 2, its item
    // text cell grey and the row shown.
    QWidget *switchRow(QTableWidget *table, int row);
    void snifaPortToggled(int index, bool checked);
    void initRowPort(QTableWidget *table, int item);
    void initRowTagVlan(QTableWidget *table, int row, int *rows);
    void initRowTagVlan_GRV6958(QTableWidget *table, int row, int *rows);
    void setPortRowSpans(QTableWidget *table, int row);
    void fitToRows(QTableWidget *table, int first, int rows);
    void setExplanation(QTableWidget *table, int item);
    QWidget *editorRow(QTableWidget *table, int row, QHBoxLayout **layout);
    QComboBox *comboRow(QTableWidget *table, int row, const QStringList &choices);
    void trunkBoxChanged(int index);
    int execOkCancelQuestion(const QString &title, const QString &text);
    // The question box of the OK handling. hideCancel: the switch items'
    // form, whose Cancel button is not shown; notice: Cancel only, no OK.
    int showQuestion(const QString &title, const QString &text, const QString &details, bool hideCancel = false,
                     bool notice = false);
    int showNotice(const QString &text);
    int confirmSwitchSetting(int item);
    // True while the copied port VLAN data of some port is not read yet.
    bool isPortVlanInfoIncomplete() const;
    // True when a VLAN of deletions is used on a port of a switch of the
    // series; *notice then holds the notice naming the VLAN IDs.
    bool checkDeleteVlanInUse(QString *notice, const QList<vlanData> &deletions);
    QString mirroringDetails() const;
    // The default switch name from the store's model name and serial number.
    QString defaultSwitchName() const;
    // Runs box (already held in m_messageBox) and deletes it; Cancel when
    // the dialog was closed meanwhile and the box went with it.
    int execMessageBox(QMessageBox *box);
    int confirmPortSetting(int item);
    void createTagVlanDetail(QString *details) const;
    void createTagVlanDetail_GRV6958(QString *details) const;
    QString portItemName(int item) const;
    int family() const;
    int boxCount() const;

    Ui::GRV8675SettingUi *ui;
    nowData_Switch m_nowDataSwitch;
    nowData_Port m_nowDataPort;
    CSettingEditHost *m_display;
    int m_itemId;
    int m_tab;
    QEventLoop *m_eventLoop;
    bool m_accepted = false;
    bool m_headerShown = false;
    QMessageBox *m_messageBox = nullptr;
    // The window's lists as they were when the dialog opened.
    QList<vlanData> m_vlanList;
    QList<vlanData> m_portVlanList;
    int m_currentPort = 1;
    int m_portCount = 0;
    int m_family = 1;

    std::array<QRadioButton *, 8> m_radioPortOn{};
    std::array<QRadioButton *, 8> m_radioPortOff{};
    QComboBox *m_comboSpeed = nullptr;
    std::array<QComboBox *, 3> m_comboQos{};
    QComboBox *m_comboVlanMode = nullptr;
    QComboBox *m_comboAccessVlan = nullptr;
    std::array<QCheckBox *, 33> m_checkTrunkVlan{};
    StPortVlanEntry m_accessModeEntry;
    StPortVlanEntry m_trunkModeEntry;
    std::array<QCheckBox *, 24> m_checkVlanGroup{};
    std::array<QComboBox *, 5> m_comboTxCounter{};
    std::array<QComboBox *, 5> m_comboRxCounter{};
    QComboBox *m_comboPoeClass = nullptr;
    QRadioButton *m_radioPoeEnable = nullptr;
    QRadioButton *m_radioPoeDisable = nullptr;
    // Switch item editors.
    QList<vlanData> m_vlanEditList;
    // The list position of the new VLAN's row (the list size the rows were
    // built with).
    int m_newVlanPosition = -1;
    QLineEdit *m_lineEditLabel = nullptr;
    QLineEdit *m_lineEditComment = nullptr;
    QLineEdit *m_lineEditSwitchName = nullptr;
    QRadioButton *m_radioPowerSavingNormal = nullptr;
    QRadioButton *m_radioPowerSavingEconomy = nullptr;
    QLineEdit *m_lineEditLoopDetectCount = nullptr;
    QRadioButton *m_radioLoopDetectRecover = nullptr;
    QLineEdit *m_lineEditRecoveryTimer = nullptr;
    QRadioButton *m_radioLoopDetectKeep = nullptr;
    QRadioButton *m_radioMirroringOn = nullptr;
    QRadioButton *m_radioMirroringOff = nullptr;
    std::array<QRadioButton *, 24> m_radioSnifferPort{};
    std::array<QComboBox *, 24> m_comboMonitorDirection{};
    QLineEdit *m_lineEditNewVlanId = nullptr;
    std::array<QLineEdit *, 33> m_lineEditVlanName{};
    std::array<QCheckBox *, 33> m_checkVlanDelete{};
    QRadioButton *m_radioLedLinkAct = nullptr;
    QRadioButton *m_radioLedOff = nullptr;
    QRadioButton *m_radioEeeOn = nullptr;
    QRadioButton *m_radioEeeOff = nullptr;
    QRadioButton *m_radioFlowControlOn = nullptr;
    QRadioButton *m_radioFlowControlOff = nullptr;
    QRadioButton *m_radioLoopDetectOn = nullptr;
    QRadioButton *m_radioLoopDetectOff = nullptr;
    QRadioButton *m_radioQosOn = nullptr;
    QRadioButton *m_radioQosOff = nullptr;
    QRadioButton *m_radioIgmpOn = nullptr;
    QRadioButton *m_radioIgmpOff = nullptr;

    QMetaObject::Connection m_okConnection;
    QMetaObject::Connection m_cancelConnection;
    QMetaObject::Connection m_vlanConnection;
};

// What the settings thread compares and sends for a packed port value.
struct StPortEditContext
{
    int port = 1;               // the edited port, from 1
    int portCount = 24;
    int modelIndex = 15;        // device-model table index
    int family = 0;             // 0 the GRV8675 family, 1 the others
    int frameCounterCount = 5;
    const nowData_Port *current = nullptr;   // the window's current values
    int *rateUnit = nullptr;    // the window's QoS rate group, updated
};
// False when nothing is to be sent; *message then holds the code of the text
// to show (0 for none). Items without editors give false and 0.
bool ToThreadValue(int item, const QVariant &packed, const StPortEditContext &ctx, QVariant *request,
                   int *message);

#endif // GRV8675_SETTING_H
