#ifndef SETTING_ITEM_TABLES_H
#define SETTING_ITEM_TABLES_H

// The switch and port items of the settings window. An item's number is its
// row in the display window's tables, the key of its texts, the item the edit
// dialog edits and the first argument of the settings thread's requests.
// The presence tables say on which model family a row exists (flag 0: the
// GRV8675 family, flag 1: every other model); the layout tables say how the
// row is spanned, how high and how far indented it is, and its colours. The
// tables are constant.

#include <QColor>
#include <QMap>
#include <array>

enum ESwitchSettingItem {
    SW_ITEM_SWITCH_NAME = 0,
    SW_ITEM_LABEL,
    SW_ITEM_COMMENT,
    SW_ITEM_SNAPSHOT,
    SW_ITEM_POWER_SAVING,
    SW_ITEM_LOOP_DETECT_TITLE,
    SW_ITEM_LOOP_DETECT_THRESHOLD,
    SW_ITEM_LOOP_DETECT_ACTION,
    SW_ITEM_MIRRORING_TITLE,
    SW_ITEM_MIRRORING_MODE,
    SW_ITEM_MIRRORING_PORT_1 = 10,
    SW_ITEM_MIRRORING_PORT_24 = 33,
    SW_ITEM_VLAN_ID = 34,
    SW_ITEM_VLAN_1 = 35,
    SW_ITEM_VLAN_33 = 67,
    SW_ITEM_LED_MODE = 68,
    SW_ITEM_EEE,
    SW_ITEM_FLOW_CONTROL,
    SW_ITEM_LOOP_DETECT,
    SW_ITEM_PORT_MIRRORING,
    SW_ITEM_QOS,
    SW_ITEM_IGMP_SNOOPING,
    SW_ITEM_FRAME_COUNTER_RESET,
    SW_ITEM_FIRMWARE_UPDATE,
    SW_ITEM_CONFIG_EXPORT,
    SW_ITEM_CONFIG_IMPORT,
    SW_ITEM_RESTART,
    SW_ITEM_FACTORY_RESET,
    SW_ITEM_COUNT
};

enum EPortSettingItem {
    PORT_ITEM_BASIC_TITLE = 0,
    PORT_ITEM_PORT_ACTION,
    PORT_ITEM_AUTO_CROSSOVER,
    PORT_ITEM_SPEED,
    PORT_ITEM_SPEED_DOWNSHIFT,
    PORT_ITEM_FLOW_CONTROL,
    PORT_ITEM_LOOP_DETECT,
    PORT_ITEM_KALDO_BLOCK,
    PORT_ITEM_NON_KALDO_BLOCK,
    PORT_ITEM_QOS_TITLE,
    PORT_ITEM_DSCP_REMARKING,
    PORT_ITEM_TX_SHAPING,
    PORT_ITEM_RX_POLICING,
    PORT_ITEM_TAG_VLAN_TITLE,
    PORT_ITEM_VLAN_MODE,
    PORT_ITEM_ACCESS_VLAN,
    PORT_ITEM_TRUNK_VLAN,
    PORT_ITEM_TRUNK_VLAN_2 = 17,
    PORT_ITEM_TRUNK_VLAN_33 = 48,
    PORT_ITEM_MULTIPLE_VLAN_TITLE = 49,
    PORT_ITEM_MULTIPLE_VLAN_GROUP = 50,
    PORT_ITEM_MULTIPLE_VLAN_GROUP_2 = 51,
    PORT_ITEM_MULTIPLE_VLAN_GROUP_24 = 73,
    PORT_ITEM_FRAME_COUNTER_TITLE = 74,
    PORT_ITEM_TX_FRAME_COUNTER = 75,
    PORT_ITEM_TX_FRAME_COUNTER_2 = 76,
    PORT_ITEM_TX_FRAME_COUNTER_5 = 79,
    PORT_ITEM_RX_FRAME_COUNTER = 80,
    PORT_ITEM_RX_FRAME_COUNTER_2 = 81,
    PORT_ITEM_RX_FRAME_COUNTER_5 = 84,
    PORT_ITEM_POE_CLASS = 85,
    PORT_ITEM_POE_SUPPLY = 86,
    PORT_ITEM_COUNT
};

struct StItemLayout
{
    int rowSpanCol1 = 0;
    int rowSpanCol2 = 0;
    int rowSpanCol2Edit = 0;
    int rowSpanCol3 = 0;
    int colSpan = 0;
    int heightFactor = 0;
    int indent = 0;
    std::array<QColor, 4> background;
};

// Presence per family: [0] the GRV8675 family, [1] the other models.
using StItemFlags = std::array<bool, 2>;

extern const QMap<int, StItemFlags> g_switchItemFlagTable;
extern const QMap<int, StItemFlags> g_portItemFlagTable;
extern const QMap<int, StItemLayout> g_switchItemLayoutTable;
extern const QMap<int, StItemLayout> g_portItemLayoutTable;

// Family index of a device-model table index: 0 for 14, 15, 16 (GRV8675-8G,
// -24G, -8PoE), 1 otherwise.
int SettingFamilyOfModel(int modelIndex);
// Whether the row exists on that family (false for an item the table lacks).
bool IsSwitchItemPresent(int item, int family);
bool IsPortItemPresent(int item, int family);
// The edit dialog's height factor of a switch row: the table's, plus 1 for
// the loop-detection action row (three rows high there, two in the display).
int SwitchItemEditHeightFactor(int item);

#endif // SETTING_ITEM_TABLES_H
