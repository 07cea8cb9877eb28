#ifndef SETTING_COMMON_H
#define SETTING_COMMON_H

// Texts of the switch settings screens: item names and button captions of the
// switch and port tables, table headers, result and confirmation messages,
// the fragments the screens compose texts from, the choice lists, the
// radio-button texts, the frame counter names, the port explanations and the
// mirroring summary. Every text passes through the translation mechanism
// under this class's context. A key without an entry gives an empty text and
// the debug line "[method]No Regist String : key"; a key registered with an
// empty text gives an empty text silently. The tables are built once (on the
// first call of their getter, thread-safely) and never change.

#include "setting_records.h"

#include <QObject>
#include <QString>

// The style of the settings screens' combo boxes: white, and in the pop-up
// the entry under the pointer in the selection colours (the view's white
// background would otherwise take the highlight too).
QString SettingComboStyle();
// Black texts on the screens' white cells; grey while disabled, so that a
// control that takes no click shows it.
QString SettingBlackTextStyle();

class CGRV8675SettingCommon : public QObject
{
    Q_OBJECT
public:
    explicit CGRV8675SettingCommon(QObject *parent = nullptr) : QObject(nullptr) { Q_UNUSED(parent); }

    // Item names; indented: four blanks once (singleIndent) or once per
    // indentation level of the item's display table row.
    QString getItemNameTableSwitch(int item, bool indent = false, bool singleIndent = false) const;
    // The port item names of the GRV8675 models and of the others (whose
    // item 7 is "Kaldoフィルター").
    QString getItemNameTablePort(int item, bool indent = false, bool singleIndent = false) const;
    QString getItemNameTablePort_GRV6958(int item, bool indent = false, bool singleIndent = false) const;
    QString getButtonNameTableSwitch(int item) const;
    QString getButtonNameTablePort(int item) const;
    QString getHeaderName(int key) const;
    QString getHeaderNameTable(int key) const;
    // Result and confirmation texts (1 done, 2 failed, 4 neighbour port
    // cannot be trunk, 6 restarted, 9 and 10 factory reset, 12 abnormal ...).
    QString getMessageTable(int code) const;
    QString getOtherStringTable(int key) const;
    QString getLedBrihtnessModeString(int key) const;
    QString getPoESupplyModeString(int key) const;
    QString getPoeClassSettingTable(int key) const;
    QString getSystemUseSettingString(int key) const;
    QString getTagVlanModeTable(int key) const;
    QString getTagVlanTrunkJoinLeaveTable(int key) const;
    QString getPortTableRowNameAccessVlan(int key) const;
    QString getRemarkingTable(int key) const;
    QString getShapingTable(int key) const;
    QString getSpeedTable(int key) const;
    QString getPortMirroringTable(int key) const;
    QString getMirroringString(int key) const;
    QString getTxFrameCounterTable(int key) const;
    QString getRxFrameCounterTable(int key) const;
    // Row index1 (the setting), column index2 (its value, 0 to 2). Both
    // indices come from the switch: either out of range gives an empty text.
    QString getSelectRadiobuttonTable(int index1, int index2) const;
    // The explanation of port items 1, 14 and 86 for the given port.
    QString getPortSettingExplanString(int item, int port) const;
    // One text summing up the mirroring groups (several lines).
    QString getMirroringSettingString(const StMirroringAll &mirroring) const;
};

// Keys of getOtherStringTable used by the screens.
enum ESettingOtherString {
    SETTING_TEXT_ON = 0,
    SETTING_TEXT_OFF = 1,
    SETTING_TEXT_VLAN_ID_PREFIX = 2,
    SETTING_TEXT_NAME_PREFIX = 3,
    SETTING_TEXT_VLAN1_ID = 4,
    SETTING_TEXT_VLAN1_NAME = 5,
    SETTING_TEXT_READING = 13,
    SETTING_TEXT_READ_FAILED = 14,
    SETTING_TEXT_LINE_BREAK = 15,
    SETTING_TEXT_COLON = 16,
    SETTING_TEXT_TIMES = 19,
    SETTING_TEXT_SECONDS = 20,
    SETTING_TEXT_GROUP = 24,
};

#endif // SETTING_COMMON_H
