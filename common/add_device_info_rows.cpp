// The rows of the device-model table, one entry per recognised model (rows
// 1 to 65). Rows 0, 66 and 67 keep the defaults of StAddDeviceInfo and are
// therefore not listed. The four blocks follow the same row order; each entry
// starts with its row number, which is checked at compile time.
//
// Port lists are written as in the model data sheets: "1-8, 10" is the ports
// 1 to 8 and 10; "all" is every port (1000) and "even" every even port (1001).
//
// Some values look odd and are deliberate; leave them as they are: row 2
// repeats row 1's model name (so it is never found by name), row 24's default
// remaining PoE power (363 W) is above its maximum (240 W), and rows 7, 9 and
// 29 give a 12-byte code range for an 11-character firmware model code. tst_add_device_info pins them.

#include "add_device_info.h"

namespace {

// The size of all four tables, the array length InRowOrder accepts and the upper bound in
// FillAddDeviceInfoRow. Adding a model means raising it and adding one entry to each table. A
// table left one entry short is padded with a zeroed entry whose row number is 0, so the
// static_assert fails, while one entry too many is rejected as an excess initialiser. Raising it
// to 66 also makes FillAddDeviceInfoRow write row 66, which then no longer keeps its defaults.
constexpr int kModelRowCount = 65; // rows 1 to 65

// Entries are brace-initialised by position, so the member order here must match the column order
// of kIdentityRows. Exchanging two members of the same type, such as sfpPorts and qsfpPorts, still
// compiles and moves the values to the wrong field, because the compile-time check looks at the
// row number alone. A 2 in a bool column does not compile, since braces forbid that narrowing.
struct IdentityRow {
    // Read by InRowOrder alone; FillAddDeviceInfoRow finds the entry by its position in the array.
    int row;
    const char *modelName;
    int category;
    int groupId;
    // Not an upper limit for port numbers. Row 1 has 8 here and SFP ports 9 and 10, whereas row 7
    // has 24 and its SFP ports 21-24 lie inside that count.
    int portCount;
    // The four port texts stay plain C strings so that the tables can be constexpr; ParsePortList
    // turns them into number lists each time a row is filled.
    const char *sfpPorts;
    const char *qsfpPorts;
    // "even" stands for every even port, so a model where only some even ports qualify needs them
    // written out: row 53 has 30 ports but lists 2 to 24, which leaves out 26, 28 and 30.
    const char *reversedPorts;
    // An empty text says only that no port is excepted, not whether the model has PoE: row 16 has
    // PoE control and an empty text, and so does row 1, which has no PoE. Row 13 excludes 5-8 of
    // its 8 ports, leaving 1-4.
    const char *noPoeSupplyPorts;
    // 0xFFFF is the largest ushort value, 65535, and marks a model without shared ports. Because a
    // ushort is promoted to a positive int, comparing it with -1 would not detect the marker. In
    // the rows that do set a port, it equals the first number in sfpPorts, for example 21 in row 7
    // with "21-24".
    ushort firstSharedPort;
    bool stackSupported;
    bool largePortImage;
};

// Also filled by position, so a new member needs a new column at the same place in every entry of
// kFirmwareRows. A member added at the end without a column would compile and be zero in every
// row.
struct FirmwareRow {
    int row;
    // Not a unique key: "KEVA" is shared by rows 30-33 and 41-43, and "BRQN" by rows 14 and 15. An
    // empty text means the row gives no code.
    const char *fwModelCode;
    // Start and end are both inclusive, so the length is end - start + 1. In row 5, 14 to 23
    // covers 10 bytes, the length of "GRV7586_8G"; in row 4, 0 to 3 covers the 4 bytes of "TZN9".
    // Rows with an empty code hold 0 and 0, which by the same sum would be one byte, so test the
    // code text rather than the range.
    int fwModelCodeStart;
    int fwModelCodeEnd;
    // Stored separately because it can't be derived from the code range. It lies after the code in
    // row 5 (30 against an end of 23) but before it in rows 14 to 16 (69652 against a start of
    // 69660).
    int fwRevisionOffset;
    bool fwRevisionAscii;
    // Set for each model, not for each group: rows 10, 11 and 12 share group 7, yet only row 12
    // has it set.
    bool fwHeaderScrambled;
    // Independent of the gate below. Rows 53 to 56 have both this flag and fwUpdateGateEnabled
    // set, so neither one may be read as the opposite of the other.
    bool fwUpdateSupported;
    int fwUpdateType;
    // In the table this is 0 exactly where fwUpdateGate is "disable". Change the two together, as
    // nothing at compile time ties them to each other.
    bool fwUpdateGateEnabled;
    // Holds either a keyword, "disable" or "enable", or a revision text such as "Rev.2.04.10".
    // Code that reads it has to tell the two forms apart before comparing revisions.
    const char *fwUpdateGate;
    bool configTransferSupported;
    // Uses other keywords than fwUpdateGate: "hidden" and "show" in place of "disable" and
    // "enable". Where it holds a revision, the text is the same as in fwUpdateGate, so both need
    // the same edit; rows 17 to 22 combine a revision there with "show" here.
    const char *switchNameGate;
    bool ipAddressSettingVisible;
    // No row sets both this and ipAddressSettingVisible. Rows 10 to 16 set only this one, and rows
    // 5 to 9, 28 and 29 set neither.
    bool switchSettingSupported;
    // Above zero only in rows 14 to 16 (3, 5 and 3). Zero does not mean that the settings window
    // is missing, because rows 10 to 13 have switchSettingSupported set with a count of 0.
    int settingGroupCount;
};

// Filled by position like the other row types. Long runs of 0 and 1 make a shifted column hard to
// spot here, and since the neighbouring members are mostly bool, the compiler accepts such a
// shift.
struct DisplayRow {
    int row;
    bool vlanInfoSupported;
    int vlanIdGetType;
    bool poeOverBudgetCaution;
    // Zero marks a model without PoE. It is the field to test for that, since the two power values
    // below can be above zero in rows without PoE.
    int poeKind;
    // Matches powerColumnVisible in every row. Row 16 shows why it is separate from
    // poeControlSupported: its PoE can be controlled, but no power is reported, so the power
    // column is off.
    bool poePowerReported;
    // Matches poePauseColumnVisible in every row and is set exactly where poeKind is not zero. A
    // new PoE model should keep the three in step.
    bool poeControlSupported;
    // In watts. Rows without PoE hold either 0.0 or 70.0, so the value says nothing about whether
    // PoE exists.
    double poeMaxSupplyPower;
    // A stored number, not calculated from the maximum. In the PoE rows other than row 24 it is
    // the maximum less 7 W, for example 370.0 and 363.0 in row 22. Rows without PoE hold 63.0 even
    // where the maximum is 0.0, so a change to one value never carries over to the other.
    double poeDefaultRemainingPower;
    bool webSettingVisible;
    bool baseSettingVisible;
    bool bandwidthTabVisible;
    bool aliveCheckColumnVisible;
    bool powerColumnVisible;
    bool poePauseColumnVisible;
    // Separate from aliveCheckColumnVisible, and the two do differ: rows 25 to 27 show the column
    // but are not targets, while rows 57 to 65 are targets without the column.
    bool aliveCheckTarget;
    int powerSavingKind;
    // Can't be worked out from the SFP port list: row 44 lists ports 9 and 10 and has 0 here.
    bool sfpRxPowerSupported;
};

// The number of slots in each array of ImageRow, and the array size ToStringList takes. A third
// image in an entry fails to compile until this is raised; raising it leaves the existing entries
// valid, as their new slots are null and get skipped.
constexpr int kMaxVariants = 2;

// The arrays are filled from the front, and slots without an initialiser become null pointers.
// ToStringList relies on this to find out how many variants a model has.
struct ImageRow {
    int row;
    // The number of panels and icons may differ. Row 65 has two panel images and one icon, so an
    // index that is valid for the panel list may be out of range for the icon list.
    const char *panelImages[kMaxVariants];
    const char *iconImages[kMaxVariants];
    // Paired by position with colorModelNames: in row 58 slot 0 joins "Q3H" to "VNA658_W" and slot
    // 1 joins "Q3M" to "VNA658_B". Reordering one array without the other swaps the names.
    const char *colorPrefixes[kMaxVariants];
    const char *colorModelNames[kMaxVariants];
    bool hasVirtualController;
    // Zero for rows 1 to 56, and 1 or 2 from row 57 on. The rows with 2 (62, 63 and 65) are also
    // the ones with hasThirdRadio set.
    int wirelessModuleRange;
    bool hasThirdRadio;
    // Set only in row 65, whose second panel image is not a colour variant: its colour arrays are
    // empty. Two panel images alone therefore don't mean that a model comes in two colours.
    bool radioPanelSwitch;
};

// row, model name, category, group, ports, SFP ports, QSFP ports, reversed,
// no PoE supply, first shared port (0xFFFF none), stack, large port images
constexpr IdentityRow kIdentityRows[kModelRowCount] = {
    {1, "TZN7-8", 0, 4, 8, "9, 10", "", "1-8", "", 0xFFFF, 0, 0},
    {2, "TZN7-8", 0, 4, 8, "9, 10", "", "1-8", "", 0xFFFF, 0, 0},
    {3, "TZN7-16", 0, 4, 16, "17, 18", "", "1-8, 10, 12-16", "", 0xFFFF, 0, 0},
    {4, "TZN9", 0, 5, 10, "11, 12", "", "1-10", "", 0xFFFF, 0, 0},
    {5, "GRV7586-8G", 0, 6, 8, "", "", "even", "", 0xFFFF, 0, 1},
    {6, "GRV7586-16G", 0, 6, 16, "", "", "even", "", 0xFFFF, 0, 1},
    {7, "GRV7586-24G", 0, 10, 24, "21-24", "", "even", "", 21, 0, 1},
    {8, "GRV7586-5PoE", 0, 9, 5, "", "", "all", "5", 0xFFFF, 0, 1},
    {9, "GRV7586-10PoE", 0, 9, 10, "", "", "even", "10", 0xFFFF, 0, 1},
    {10, "GRV6958-5G", 0, 7, 5, "", "", "", "", 0xFFFF, 0, 1},
    {11, "GRV6958-8G", 0, 7, 8, "", "", "", "", 0xFFFF, 0, 1},
    {12, "GRV6958-16G", 0, 7, 16, "", "", "even", "", 0xFFFF, 0, 1},
    {13, "GRV6958P-8G", 0, 8, 8, "", "", "", "5-8", 0xFFFF, 0, 1},
    {14, "GRV8675-8G", 0, 0, 8, "", "", "even", "", 0xFFFF, 0, 1},
    {15, "GRV8675-24G", 0, 0, 24, "", "", "even", "", 0xFFFF, 0, 1},
    {16, "GRV8675-8PoE", 0, 1, 8, "", "", "even", "", 0xFFFF, 0, 1},
    {17, "GRV5897-8G", 0, 14, 8, "", "", "even", "", 0xFFFF, 0, 1},
    {18, "GRV5897-16G", 0, 14, 16, "", "", "even", "", 0xFFFF, 0, 1},
    {19, "GRV5897-24G", 0, 14, 24, "", "", "even", "", 0xFFFF, 0, 1},
    {20, "GRV5897P-10G", 0, 15, 10, "", "", "even", "9, 10", 0xFFFF, 0, 1},
    {21, "GRV5897P-18G", 0, 15, 18, "", "", "even", "17, 18", 0xFFFF, 0, 1},
    {22, "GRV5897P-28G", 0, 15, 28, "", "", "even", "25-28", 0xFFFF, 0, 1},
    {23, "GRV9768-10KZ", 0, 16, 10, "9, 10", "", "", "", 9, 0, 1},
    {24, "GRV7659P-10KZ", 0, 19, 10, "9, 10", "", "", "9, 10", 9, 0, 1},
    {25, "GRV5968-8G", 0, 3, 8, "9", "", "even", "", 0xFFFF, 0, 1},
    {26, "GRV5968-16G", 0, 3, 16, "17, 18", "", "even", "", 0xFFFF, 0, 1},
    {27, "GRV5968-24G", 0, 3, 24, "25-28", "", "even", "", 0xFFFF, 0, 1},
    {28, "GRW7586P-5G", 0, 9, 5, "", "", "all", "5", 0xFFFF, 0, 1},
    {29, "GRW7586P-10G", 0, 9, 10, "", "", "even", "10", 0xFFFF, 0, 1},
    {30, "GRV8796-10G", 0, 12, 10, "9, 10", "", "even", "", 0xFFFF, 0, 1},
    {31, "GRV8796-18GT", 0, 12, 18, "17, 18", "", "even", "", 0xFFFF, 0, 1},
    {32, "GRV8796-28GT", 0, 12, 28, "25-28", "", "even", "", 0xFFFF, 1, 1},
    {33, "GRV8796-52GT", 0, 12, 52, "49-52", "", "even", "", 0xFFFF, 1, 1},
    {34, "GRV8796P-10G", 0, 11, 10, "9, 10", "", "even", "9, 10", 9, 0, 1},
    {35, "GRV8796P-18G", 0, 11, 18, "17, 18", "", "even", "17, 18", 17, 0, 1},
    {36, "GRV8796P-28GT", 0, 11, 28, "25-28", "", "even", "25-28", 0xFFFF, 1, 1},
    {37, "GRV6779-10G", 0, 12, 10, "9, 10", "", "even", "", 0xFFFF, 0, 1},
    {38, "GRV6779-18GT", 0, 12, 18, "17, 18", "", "even", "", 0xFFFF, 0, 1},
    {39, "GRV8559-28GT", 0, 13, 28, "25-28", "", "even", "", 0xFFFF, 1, 1},
    {40, "GRV8559-52GT", 0, 13, 52, "49-52", "", "even", "", 0xFFFF, 1, 1},
    {41, "GRW8796-10G", 0, 12, 10, "9, 10", "", "even", "", 0xFFFF, 0, 1},
    {42, "GRW8796-18GT", 0, 12, 18, "17, 18", "", "even", "", 0xFFFF, 0, 1},
    {43, "GRW8796-28GT", 0, 12, 28, "25-28", "", "even", "", 0xFFFF, 1, 1},
    {44, "GRW6587P-10G", 0, 11, 10, "9, 10", "", "even", "9, 10", 9, 0, 1},
    {45, "GRV9586-16RU", 0, 12, 16, "13-16", "", "even", "", 0xFFFF, 1, 1},
    {46, "GRV7865P-16RU", 0, 11, 16, "13-16", "", "even", "13-16", 0xFFFF, 1, 1},
    {47, "GRV5679-16RU", 0, 12, 16, "13-16", "", "even", "", 0xFFFF, 1, 1},
    {48, "GRV5679-16DWs", 0, 12, 16, "5-16", "", "even", "", 0xFFFF, 1, 1},
    {49, "GRV9768-18KZ", 0, 17, 18, "17, 18", "", "2, 4, 6, 8, 10, 12", "", 0xFFFF, 0, 1},
    {50, "GRV9768-26KZ", 0, 17, 26, "25, 26", "", "2, 4, 6, 8, 10, 12, 14, 16, 18, 20", "", 0xFFFF, 0, 1},
    {51, "GRV9768P-18KZ", 0, 18, 18, "17, 18", "", "2, 4, 6, 8, 10, 12", "9, 10", 0xFFFF, 0, 1},
    {52, "GRV9768P-26KZ", 0, 18, 26, "25, 26", "", "2, 4, 6, 8, 10, 12, 14, 16, 18, 20", "9, 10", 0xFFFF, 0, 1},
    {53, "GRV9586-30VQ", 0, 12, 30, "25-28", "29, 30", "2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24", "", 0xFFFF, 1, 1},
    {54, "GRV7865P-30VQ", 0, 11, 30, "25-28", "29, 30", "2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24", "", 0xFFFF, 1, 1},
    {55, "GRV5679-30VQ", 0, 12, 30, "25-28", "29, 30", "2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24", "", 0xFFFF, 1, 1},
    {56, "GRV5679-30DJs", 0, 13, 30, "5-28", "29, 30", "2, 4", "", 0xFFFF, 1, 1},
    {57, "VNA867", 2, 2, 1, "", "", "even", "", 0xFFFF, 0, 1},
    {58, "VNA658", 2, 2, 1, "", "", "even", "", 0xFFFF, 0, 1},
    {59, "VNA796", 2, 2, 1, "", "", "even", "", 0xFFFF, 0, 1},
    {60, "VNA579", 2, 2, 1, "", "", "even", "", 0xFFFF, 0, 1},
    {61, "VNA856", 2, 2, 2, "", "", "all", "", 0xFFFF, 0, 1},
    {62, "VNA985", 2, 2, 1, "", "", "all", "", 0xFFFF, 0, 1},
    {63, "VNA589", 2, 2, 1, "", "", "even", "", 0xFFFF, 0, 1},
    {64, "VNA768", 2, 2, 1, "", "", "even", "", 0xFFFF, 0, 1},
    {65, "VNA697", 2, 2, 1, "", "", "even", "", 0xFFFF, 0, 1},
};

// row, firmware model code, code first byte, code last byte (inclusive),
// revision offset, ASCII revision, scrambled header, classic update offered,
// update type, gate enabled, gate, CONFIG transfer, switch-name gate,
// IP address setting, switch settings window, setting groups
constexpr FirmwareRow kFirmwareRows[kModelRowCount] = {
    {1, "", 0, 0, 0, 0, 1, 0, 1, 0, "disable", 0, "hidden", 1, 0, 0},
    {2, "", 0, 0, 0, 0, 1, 0, 1, 0, "disable", 0, "hidden", 1, 0, 0},
    {3, "", 0, 0, 0, 0, 1, 0, 1, 0, "disable", 0, "hidden", 1, 0, 0},
    {4, "TZN9", 0, 3, 12, 0, 1, 0, 1, 1, "Rev.2.03.14", 1, "Rev.2.03.14", 1, 0, 0},
    {5, "GRV7586_8G", 14, 23, 30, 1, 0, 1, 1, 0, "disable", 0, "hidden", 0, 0, 0},
    {6, "GRV7586_16G", 0, 10, 16, 1, 0, 1, 1, 0, "disable", 0, "hidden", 0, 0, 0},
    {7, "GRV7586_24G", 0, 11, 16, 1, 0, 1, 0, 0, "disable", 0, "hidden", 0, 0, 0},
    {8, "GRV7586_5P", 14, 23, 30, 1, 0, 1, 0, 0, "disable", 0, "hidden", 0, 0, 0},
    {9, "GRV7586_10P", 0, 11, 16, 1, 0, 1, 0, 0, "disable", 0, "hidden", 0, 0, 0},
    {10, "KD93", 12, 15, 24, 0, 0, 1, 0, 0, "disable", 1, "hidden", 0, 1, 0},
    {11, "KD96", 12, 15, 24, 0, 0, 1, 0, 0, "disable", 1, "hidden", 0, 1, 0},
    {12, "KD47", 12, 15, 24, 0, 1, 1, 0, 0, "disable", 1, "hidden", 0, 1, 0},
    {13, "KDR6", 12, 15, 24, 0, 0, 1, 0, 0, "disable", 1, "hidden", 0, 1, 0},
    {14, "BRQN", 69660, 69663, 69652, 0, 0, 1, 1, 0, "disable", 0, "hidden", 0, 1, 3},
    {15, "BRQN", 69660, 69663, 69652, 0, 0, 1, 1, 0, "disable", 0, "hidden", 0, 1, 5},
    {16, "DUNV", 69660, 69663, 69652, 0, 0, 1, 1, 0, "disable", 0, "hidden", 0, 1, 3},
    {17, "PX59", 0, 3, 12, 0, 1, 0, 1, 1, "Rev.1.02.10", 1, "show", 1, 0, 0},
    {18, "PX73", 0, 3, 12, 0, 1, 0, 1, 1, "Rev.1.02.10", 1, "show", 1, 0, 0},
    {19, "PX86", 0, 3, 12, 0, 1, 0, 1, 1, "Rev.1.02.10", 1, "show", 1, 0, 0},
    {20, "GA57", 0, 3, 12, 0, 1, 0, 1, 1, "Rev.1.03.08", 1, "show", 1, 0, 0},
    {21, "GA63", 0, 3, 12, 0, 1, 0, 1, 1, "Rev.1.03.08", 1, "show", 1, 0, 0},
    {22, "GA95", 0, 3, 12, 0, 1, 0, 1, 1, "Rev.1.03.08", 1, "show", 1, 0, 0},
    {23, "OWJ6", 0, 3, 12, 0, 1, 0, 1, 1, "enable", 1, "show", 1, 0, 0},
    {24, "OWJ8", 0, 3, 12, 0, 1, 0, 1, 1, "enable", 1, "show", 1, 0, 0},
    {25, "", 0, 0, 0, 0, 1, 0, 1, 0, "disable", 1, "hidden", 1, 0, 0},
    {26, "", 0, 0, 0, 0, 1, 0, 1, 0, "disable", 1, "hidden", 1, 0, 0},
    {27, "", 0, 0, 0, 0, 1, 0, 1, 0, "disable", 1, "hidden", 1, 0, 0},
    {28, "GRW7586P_5G", 14, 24, 30, 1, 0, 1, 0, 0, "disable", 0, "hidden", 0, 0, 0},
    {29, "GRW7586P10G", 0, 11, 16, 1, 0, 1, 0, 0, "disable", 0, "hidden", 0, 0, 0},
    {30, "KEVA", 0, 3, 12, 0, 1, 0, 1, 1, "Rev.2.04.10", 1, "Rev.2.04.10", 1, 0, 0},
    {31, "KEVA", 0, 3, 12, 0, 1, 0, 1, 1, "Rev.2.04.10", 1, "Rev.2.04.10", 1, 0, 0},
    {32, "KEVA", 0, 3, 12, 0, 1, 0, 1, 1, "Rev.2.04.10", 1, "Rev.2.04.10", 1, 0, 0},
    {33, "KEVA", 0, 3, 12, 0, 1, 0, 1, 1, "Rev.2.04.10", 1, "Rev.2.04.10", 1, 0, 0},
    {34, "LOSD", 0, 3, 12, 0, 1, 0, 1, 1, "Rev.2.02.23", 1, "Rev.2.02.23", 1, 0, 0},
    {35, "LOSD", 0, 3, 12, 0, 1, 0, 1, 1, "Rev.2.02.23", 1, "Rev.2.02.23", 1, 0, 0},
    {36, "LOSD", 0, 3, 12, 0, 1, 0, 1, 1, "Rev.2.02.23", 1, "Rev.2.02.23", 1, 0, 0},
    {37, "WUC5", 0, 3, 12, 0, 1, 0, 1, 1, "Rev.4.01.28", 1, "Rev.4.01.28", 1, 0, 0},
    {38, "WUC5", 0, 3, 12, 0, 1, 0, 1, 1, "Rev.4.01.28", 1, "Rev.4.01.28", 1, 0, 0},
    {39, "WUC7", 0, 3, 12, 0, 1, 0, 1, 1, "Rev.4.00.24", 1, "Rev.4.00.24", 1, 0, 0},
    {40, "WUC7", 0, 3, 12, 0, 1, 0, 1, 1, "Rev.4.00.24", 1, "Rev.4.00.24", 1, 0, 0},
    {41, "KEVA", 0, 3, 12, 0, 1, 0, 1, 1, "Rev.2.04.10", 1, "Rev.2.04.10", 1, 0, 0},
    {42, "KEVA", 0, 3, 12, 0, 1, 0, 1, 1, "Rev.2.04.10", 1, "Rev.2.04.10", 1, 0, 0},
    {43, "KEVA", 0, 3, 12, 0, 1, 0, 1, 1, "Rev.2.04.10", 1, "Rev.2.04.10", 1, 0, 0},
    {44, "LOSD", 0, 3, 12, 0, 1, 0, 1, 1, "Rev.2.02.23", 1, "Rev.2.02.23", 1, 0, 0},
    {45, "NIK6", 0, 3, 12, 0, 1, 0, 1, 1, "Rev.2.05.08", 1, "Rev.2.05.08", 1, 0, 0},
    {46, "NIK8", 0, 3, 12, 0, 1, 0, 1, 1, "Rev.2.06.08", 1, "Rev.2.06.08", 1, 0, 0},
    {47, "NIK9", 0, 3, 12, 0, 1, 0, 1, 1, "Rev.4.02.08", 1, "Rev.4.02.08", 1, 0, 0},
    {48, "NIK9", 0, 3, 12, 0, 1, 0, 1, 1, "Rev.4.02.08", 1, "Rev.4.02.08", 1, 0, 0},
    {49, "RE57", 0, 3, 12, 0, 1, 0, 1, 1, "enable", 1, "show", 1, 0, 0},
    {50, "RE93", 0, 3, 12, 0, 1, 0, 1, 1, "enable", 1, "show", 1, 0, 0},
    {51, "RA57", 0, 3, 12, 0, 1, 0, 1, 1, "enable", 1, "show", 1, 0, 0},
    {52, "RA93", 0, 3, 12, 0, 1, 0, 1, 1, "enable", 1, "show", 1, 0, 0},
    {53, "TRL5", 0, 3, 12, 0, 1, 1, 1, 1, "enable", 1, "show", 1, 0, 0},
    {54, "TRL6", 0, 3, 12, 0, 1, 1, 1, 1, "enable", 1, "show", 1, 0, 0},
    {55, "TRL7", 0, 3, 12, 0, 1, 1, 1, 1, "enable", 1, "show", 1, 0, 0},
    {56, "TRL8", 0, 3, 12, 0, 1, 1, 1, 1, "enable", 1, "show", 1, 0, 0},
    {57, "", 0, 0, 0, 0, 0, 0, 1, 0, "disable", 1, "hidden", 1, 0, 0},
    {58, "", 0, 0, 0, 0, 0, 0, 1, 0, "disable", 1, "hidden", 1, 0, 0},
    {59, "", 0, 0, 0, 0, 0, 0, 1, 0, "disable", 1, "hidden", 1, 0, 0},
    {60, "", 0, 0, 0, 0, 0, 0, 1, 0, "disable", 1, "hidden", 1, 0, 0},
    {61, "", 0, 0, 0, 0, 0, 0, 1, 0, "disable", 1, "hidden", 1, 0, 0},
    {62, "", 0, 0, 0, 0, 0, 0, 1, 0, "disable", 1, "hidden", 1, 0, 0},
    {63, "", 0, 0, 0, 0, 0, 0, 1, 0, "disable", 1, "hidden", 1, 0, 0},
    {64, "", 0, 0, 0, 0, 0, 0, 1, 0, "disable", 1, "hidden", 1, 0, 0},
    {65, "", 0, 0, 0, 0, 0, 0, 1, 0, "disable", 1, "hidden", 1, 0, 0},
};

// row, VLAN info, VLAN method, PoE over-budget caution, PoE kind, PoE power
// reported, PoE control, max PoE W, default remaining W, web button, settings
// button, bandwidth tab, alive column, power column, pause column, alive
// target, power-saving kind, SFP receive power
constexpr DisplayRow kDisplayRows[kModelRowCount] = {
    {1, 1, 3, 0, 0, 0, 0, 70.0, 63.0, 1, 1, 1, 1, 0, 0, 1, 1, 1},
    {2, 1, 3, 0, 0, 0, 0, 70.0, 63.0, 1, 1, 1, 1, 0, 0, 1, 1, 1},
    {3, 1, 3, 0, 0, 0, 0, 70.0, 63.0, 1, 1, 1, 1, 0, 0, 1, 1, 1},
    {4, 1, 3, 0, 0, 0, 0, 0.0, 63.0, 1, 1, 1, 1, 0, 0, 1, 1, 1},
    {5, 0, 3, 0, 0, 0, 0, 70.0, 63.0, 0, 1, 1, 1, 0, 0, 1, 1, 0},
    {6, 0, 3, 0, 0, 0, 0, 70.0, 63.0, 0, 1, 1, 1, 0, 0, 1, 1, 0},
    {7, 0, 3, 0, 0, 0, 0, 70.0, 63.0, 0, 1, 1, 1, 0, 0, 1, 1, 1},
    {8, 0, 3, 1, 1, 1, 1, 70.0, 63.0, 0, 1, 1, 1, 1, 1, 1, 1, 0},
    {9, 0, 3, 1, 1, 1, 1, 70.0, 63.0, 0, 1, 1, 1, 1, 1, 1, 1, 0},
    {10, 1, 1, 0, 0, 0, 0, 0.0, 63.0, 0, 1, 1, 1, 0, 0, 1, 2, 0},
    {11, 1, 1, 0, 0, 0, 0, 0.0, 63.0, 0, 1, 1, 1, 0, 0, 1, 2, 0},
    {12, 1, 1, 0, 0, 0, 0, 0.0, 63.0, 0, 1, 1, 1, 0, 0, 1, 2, 0},
    {13, 1, 1, 1, 3, 1, 1, 70.0, 63.0, 0, 1, 1, 1, 1, 1, 1, 2, 0},
    {14, 1, 1, 0, 0, 0, 0, 70.0, 63.0, 0, 1, 1, 1, 0, 0, 1, 0, 0},
    {15, 1, 1, 0, 0, 0, 0, 70.0, 63.0, 0, 1, 1, 1, 0, 0, 1, 0, 0},
    {16, 1, 1, 0, 2, 0, 1, 70.0, 63.0, 0, 1, 1, 1, 0, 1, 1, 0, 0},
    {17, 1, 3, 0, 0, 0, 0, 0.0, 63.0, 1, 1, 1, 1, 0, 0, 1, 2, 0},
    {18, 1, 3, 0, 0, 0, 0, 0.0, 63.0, 1, 1, 1, 1, 0, 0, 1, 2, 0},
    {19, 1, 3, 0, 0, 0, 0, 0.0, 63.0, 1, 1, 1, 1, 0, 0, 1, 2, 0},
    {20, 1, 3, 1, 3, 1, 1, 124.0, 117.0, 1, 1, 1, 1, 1, 1, 1, 2, 0},
    {21, 1, 3, 1, 3, 1, 1, 247.0, 240.0, 1, 1, 1, 1, 1, 1, 1, 2, 0},
    {22, 1, 3, 1, 3, 1, 1, 370.0, 363.0, 1, 1, 1, 1, 1, 1, 1, 2, 0},
    {23, 1, 3, 0, 0, 0, 0, 0.0, 63.0, 1, 1, 1, 1, 0, 0, 1, 2, 1},
    {24, 1, 3, 1, 3, 1, 1, 240.0, 363.0, 1, 1, 1, 1, 1, 1, 1, 2, 1},
    {25, 1, 2, 0, 0, 0, 0, 70.0, 63.0, 1, 1, 1, 1, 0, 0, 0, 1, 1},
    {26, 1, 2, 0, 0, 0, 0, 70.0, 63.0, 1, 1, 1, 1, 0, 0, 0, 1, 1},
    {27, 1, 2, 0, 0, 0, 0, 70.0, 63.0, 1, 1, 1, 1, 0, 0, 0, 1, 1},
    {28, 0, 3, 1, 1, 1, 1, 70.0, 63.0, 0, 1, 1, 1, 1, 1, 1, 1, 0},
    {29, 0, 3, 1, 1, 1, 1, 70.0, 63.0, 0, 1, 1, 1, 1, 1, 1, 1, 0},
    {30, 1, 2, 0, 0, 0, 0, 0.0, 63.0, 1, 1, 1, 1, 0, 0, 1, 1, 1},
    {31, 1, 2, 0, 0, 0, 0, 0.0, 63.0, 1, 1, 1, 1, 0, 0, 1, 1, 1},
    {32, 1, 2, 0, 0, 0, 0, 0.0, 63.0, 1, 1, 1, 1, 0, 0, 1, 1, 1},
    {33, 1, 2, 0, 0, 0, 0, 0.0, 63.0, 1, 1, 1, 1, 0, 0, 1, 1, 1},
    {34, 1, 2, 1, 3, 1, 1, 124.0, 117.0, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {35, 1, 2, 1, 3, 1, 1, 247.0, 240.0, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {36, 1, 2, 1, 3, 1, 1, 370.0, 363.0, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {37, 1, 2, 0, 0, 0, 0, 70.0, 63.0, 1, 1, 1, 1, 0, 0, 1, 1, 1},
    {38, 1, 2, 0, 0, 0, 0, 0.0, 63.0, 1, 1, 1, 1, 0, 0, 1, 1, 1},
    {39, 1, 2, 0, 0, 0, 0, 70.0, 63.0, 1, 1, 1, 1, 0, 0, 1, 1, 1},
    {40, 1, 2, 0, 0, 0, 0, 70.0, 63.0, 1, 1, 1, 1, 0, 0, 1, 1, 1},
    {41, 1, 2, 0, 0, 0, 0, 0.0, 63.0, 1, 1, 1, 1, 0, 0, 1, 1, 1},
    {42, 1, 2, 0, 0, 0, 0, 0.0, 63.0, 1, 1, 1, 1, 0, 0, 1, 1, 1},
    {43, 1, 2, 0, 0, 0, 0, 0.0, 63.0, 1, 1, 1, 1, 0, 0, 1, 1, 1},
    {44, 1, 2, 1, 3, 1, 1, 240.0, 233.0, 1, 1, 1, 1, 1, 1, 1, 1, 0},
    {45, 1, 2, 0, 0, 0, 0, 0.0, 63.0, 1, 1, 1, 1, 0, 0, 1, 1, 1},
    {46, 1, 2, 1, 3, 1, 1, 250.0, 243.0, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {47, 1, 2, 0, 0, 0, 0, 0.0, 63.0, 1, 1, 1, 1, 0, 0, 1, 1, 1},
    {48, 1, 2, 0, 0, 0, 0, 0.0, 63.0, 1, 1, 1, 1, 0, 0, 1, 1, 1},
    {49, 1, 3, 0, 0, 0, 0, 0.0, 63.0, 1, 1, 1, 1, 0, 0, 1, 2, 1},
    {50, 1, 3, 0, 0, 0, 0, 0.0, 63.0, 1, 1, 1, 1, 0, 0, 1, 2, 1},
    {51, 1, 3, 1, 3, 1, 1, 247.0, 240.0, 1, 1, 1, 1, 1, 1, 1, 2, 1},
    {52, 1, 3, 1, 3, 1, 1, 370.0, 363.0, 1, 1, 1, 1, 1, 1, 1, 2, 1},
    {53, 1, 2, 0, 0, 0, 0, 0.0, 63.0, 1, 1, 1, 1, 0, 0, 1, 1, 1},
    {54, 1, 2, 1, 3, 1, 1, 720.0, 713.0, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {55, 1, 2, 0, 0, 0, 0, 0.0, 63.0, 1, 1, 1, 1, 0, 0, 1, 1, 1},
    {56, 1, 2, 0, 0, 0, 0, 0.0, 63.0, 1, 1, 1, 1, 0, 0, 1, 1, 1},
    {57, 1, 0, 0, 0, 0, 0, 70.0, 63.0, 1, 1, 0, 0, 0, 0, 1, 1, 0},
    {58, 1, 0, 0, 0, 0, 0, 0.0, 63.0, 1, 1, 0, 0, 0, 0, 1, 1, 0},
    {59, 1, 0, 0, 0, 0, 0, 0.0, 63.0, 1, 1, 0, 0, 0, 0, 1, 1, 0},
    {60, 1, 0, 0, 0, 0, 0, 70.0, 63.0, 1, 1, 0, 0, 0, 0, 1, 1, 0},
    {61, 1, 0, 0, 0, 0, 0, 70.0, 63.0, 1, 1, 0, 0, 0, 0, 1, 1, 0},
    {62, 1, 0, 0, 0, 0, 0, 0.0, 63.0, 1, 1, 0, 0, 0, 0, 1, 1, 0},
    {63, 1, 0, 0, 0, 0, 0, 0.0, 63.0, 1, 1, 0, 0, 0, 0, 1, 1, 0},
    {64, 1, 0, 0, 0, 0, 0, 0.0, 63.0, 1, 1, 0, 0, 0, 0, 1, 1, 0},
    {65, 1, 0, 0, 0, 0, 0, 0.0, 63.0, 1, 1, 0, 0, 0, 0, 1, 1, 0},
};

// row, panel images, icon images, colour prefixes, colour model names,
// virtual controller, wireless module range, radio 18, radio 3 panel switch
constexpr ImageRow kImageRows[kModelRowCount] = {
    {1, {"panel_TZN7-8MMF.png"}, {"icon_tzn7-8_65x32.png"}, {}, {}, 0, 0, 0, 0},
    {2, {"panel_TZN7-8MMF.png"}, {"icon_tzn7-8MMF_65x32.png"}, {}, {}, 0, 0, 0, 0},
    {3, {"panel_TZN7-16MMF.png"}, {"icon_tzn7-16MMF_65x32.png"}, {}, {}, 0, 0, 0, 0},
    {4, {"panel_TZN9-10MMF-SMF.png"}, {"icon_tzn9-10MMF_65x32.png"}, {}, {}, 0, 0, 0, 0},
    {5, {"panel_grv7586-8g.png"}, {"icon_grv7586-8g.png"}, {}, {}, 0, 0, 0, 0},
    {6, {"panel_grv7586-16g.png"}, {"icon_grv7586-16g.png"}, {}, {}, 0, 0, 0, 0},
    {7, {"panel_grv7586-24G_PA.png"}, {"icon_grv7586_24g.png"}, {}, {}, 0, 0, 0, 0},
    {8, {"panel_grv7586-5poe.png"}, {"icon_grv7586-5poe.png"}, {}, {}, 0, 0, 0, 0},
    {9, {"panel_grv7586-10poe.png"}, {"icon_grv7586-10poe.png"}, {}, {}, 0, 0, 0, 0},
    {10, {"panel_grv6958-5g.png"}, {"icon_grv6958-5g.png"}, {}, {}, 0, 0, 0, 0},
    {11, {"panel_grv6958-8g.png"}, {"icon_grv6958-5g.png"}, {}, {}, 0, 0, 0, 0},
    {12, {"panel_grv6958-16g.png"}, {"icon_grv6958p-16g.png"}, {}, {}, 0, 0, 0, 0},
    {13, {"panel_grv6958p-8g.png"}, {"icon_grv6958p-8g.png"}, {}, {}, 0, 0, 0, 0},
    {14, {"panel_grv8675-8g.png"}, {"icon_grv8675-8g.png"}, {}, {}, 0, 0, 0, 0},
    {15, {"panel_grv8675-24g.png"}, {"icon_grv8675-24g.png"}, {}, {}, 0, 0, 0, 0},
    {16, {"panel_grv8675-8poe.png"}, {"icon_grv8675-8poe.png"}, {}, {}, 0, 0, 0, 0},
    {17, {"panel_grv5897-8g.png"}, {"icon_grv5897-8g.png"}, {}, {}, 0, 0, 0, 0},
    {18, {"panel_grv5897-16g.png"}, {"icon_grv5897-16g.png"}, {}, {}, 0, 0, 0, 0},
    {19, {"panel_grv5897-24g.png"}, {"icon_grv5897-24g.png"}, {}, {}, 0, 0, 0, 0},
    {20, {"GRV5897P-10G.png"}, {"GRV5897P-10G-icon.png"}, {}, {}, 0, 0, 0, 0},
    {21, {"GRV5897P-18G.png"}, {"GRV5897P-18G-icon.png"}, {}, {}, 0, 0, 0, 0},
    {22, {"GRV5897P-28G.png"}, {"GRV5897P-28G-icon.png"}, {}, {}, 0, 0, 0, 0},
    {23, {"panel_grv9768-10kz.png"}, {"icon_grv9768_grv7659p.png"}, {}, {}, 0, 0, 0, 0},
    {24, {"panel_grv7659p-10kz.png"}, {"icon_grv9768_grv7659p.png"}, {}, {}, 0, 0, 0, 0},
    {25, {"panel_grv5968-8g.png"}, {"grv5968_8g.png"}, {}, {}, 0, 0, 0, 0},
    {26, {"panel_grv5968-16g.png"}, {"grv5968_16g.png"}, {}, {}, 0, 0, 0, 0},
    {27, {"panel_grv5968-24g.png"}, {"grv5968_24g.png"}, {}, {}, 0, 0, 0, 0},
    {28, {"panel_grw7586p-5g.png"}, {"icon_grw7586p-5g.png"}, {}, {}, 0, 0, 0, 0},
    {29, {"panel_grw7586p-10g.png"}, {"icon_grw7586p-10g.png"}, {}, {}, 0, 0, 0, 0},
    {30, {"GRV8796-10G.png"}, {"GRV8796-10G-icon.png"}, {}, {}, 0, 0, 0, 0},
    {31, {"GRV8796-18GT.png"}, {"GRV8796-18GT-icon.png"}, {}, {}, 0, 0, 0, 0},
    {32, {"GRV8796-28GT.png"}, {"GRV8796-28GT-icon.png"}, {}, {}, 0, 0, 0, 0},
    {33, {"GRV8796-52GT.png"}, {"GRV8796-52GT-icon.png"}, {}, {}, 0, 0, 0, 0},
    {34, {"grv8796p_10g.png"}, {"grv8796p_10g_icon.png"}, {}, {}, 0, 0, 0, 0},
    {35, {"grv8796p_18g.png"}, {"grv8796p_18g_icon.png"}, {}, {}, 0, 0, 0, 0},
    {36, {"grv8796p_28gt.png"}, {"grv8796p_28gt_icon.png"}, {}, {}, 0, 0, 0, 0},
    {37, {"grv6779_10g.png"}, {"grv6779_10g_icon.png"}, {}, {}, 0, 0, 0, 0},
    {38, {"GRV6779-18GT.png"}, {"GRV8796-18GT-icon.png"}, {}, {}, 0, 0, 0, 0},
    {39, {"grv8559_28gt.png"}, {"grv8559_28gt_icon.png"}, {}, {}, 0, 0, 0, 0},
    {40, {"grv8559_52gt.png"}, {"grv8559_52gt_icon.png"}, {}, {}, 0, 0, 0, 0},
    {41, {"GRW8796-10G.png"}, {"GRW8796-10G-icon.png"}, {}, {}, 0, 0, 0, 0},
    {42, {"GRW8796-18GT.png"}, {"GRW8796-18GT-icon.png"}, {}, {}, 0, 0, 0, 0},
    {43, {"GRW8796-28GT.png"}, {"GRW8796-28GT-icon.png"}, {}, {}, 0, 0, 0, 0},
    {44, {"grv6587p_10g.png"}, {"grv6587p_10g_icon.png"}, {}, {}, 0, 0, 0, 0},
    {45, {"panel_grv9586-16ru.png"}, {"icon_grv9586-16ru.png"}, {}, {}, 0, 0, 0, 0},
    {46, {"panel_grv7865p-16ru.png"}, {"icon_grv9586-16ru.png"}, {}, {}, 0, 0, 0, 0},
    {47, {"panel_grv5679-16ru.png"}, {"icon_grv9586-16ru.png"}, {}, {}, 0, 0, 0, 0},
    {48, {"panel_grv5679-16dws.png"}, {"icon_grv5679-16dws.png"}, {}, {}, 0, 0, 0, 0},
    {49, {"panel_grv9768-18kz.png"}, {"icon_grv9768_grv9768p_18kz.png"}, {}, {}, 0, 0, 0, 0},
    {50, {"panel_grv9768-26kz.png"}, {"icon_grv9768_grv9768p_26kz.png"}, {}, {}, 0, 0, 0, 0},
    {51, {"panel_grv9768p-18kz.png"}, {"icon_grv9768_grv9768p_18kz.png"}, {}, {}, 0, 0, 0, 0},
    {52, {"panel_grv9768p-26kz.png"}, {"icon_grv9768_grv9768p_26kz.png"}, {}, {}, 0, 0, 0, 0},
    {53, {"panel_grv9586-30vq.png"}, {"icon_grv9586-30vq.png"}, {}, {}, 0, 0, 0, 0},
    {54, {"panel_grv7865p-30vq.png"}, {"icon_grv9586-30vq.png"}, {}, {}, 0, 0, 0, 0},
    {55, {"panel_grv5679-30vq.png"}, {"icon_grv9586-30vq.png"}, {}, {}, 0, 0, 0, 0},
    {56, {"panel_grv5679-30djs.png"}, {"icon_grv5679-30djs.png"}, {}, {}, 0, 0, 0, 0},
    {57, {"panel_vna867.png"}, {"icon_vna867.png"}, {}, {}, 0, 1, 0, 0},
    {58, {"panel_vna658.png", "panel_vna658-B.png"}, {"icon-vna658.png", "icon-vna658B.png"}, {"Q3H", "Q3M"}, {"VNA658_W", "VNA658_B"}, 1, 1, 0, 0},
    {59, {"panel_vna796.png", "panel_vna796-B.png"}, {"icon-vna658.png", "icon-vna658B.png"}, {"Q8E", "Q8D"}, {"VNA796_W", "VNA796_B"}, 1, 1, 0, 0},
    {60, {"panel_vna579.png"}, {"icon_vna579.png"}, {}, {}, 0, 1, 0, 0},
    {61, {"panel_vna856.png"}, {"icon_vna856.png"}, {}, {}, 0, 1, 0, 0},
    {62, {"vna985_panel.png"}, {"icon_vna867.png"}, {}, {}, 0, 2, 1, 0},
    {63, {"panel_vna589.png"}, {"icon-vna658.png"}, {}, {}, 1, 2, 1, 0},
    {64, {"panel_vna768.png"}, {"icon-vna658.png"}, {}, {}, 1, 1, 0, 0},
    {65, {"panel_vna697.png", "panel_vna697_6g.png"}, {"icon-vna658.png"}, {}, {}, 1, 2, 1, 1},
};

// The blocks must stay in row order: a slip would silently give a model
// another model's values.
template <typename Row>
constexpr bool InRowOrder(const Row (&rows)[kModelRowCount])
{
    // Runs during compilation through the static_assert below, so it costs nothing at run time.
    for (int i = 0; i < kModelRowCount; ++i) {
        // Row numbers start at 1 and array positions at 0, so position 57 must hold row 58.
        // Comparing with the exact number, not just with the previous entry, catches a repeated,
        // missing or swapped row as well as the zeroed padding of a table that is too short.
        if (rows[i].row != i + 1)
            return false;
    }
    return true;
}
// FillAddDeviceInfoRow uses one index for all four tables and never compares row numbers itself,
// so this check is what keeps the four parts of a model together. It covers the order only; wrong
// values inside a correctly numbered entry pass.
static_assert(InRowOrder(kIdentityRows) && InRowOrder(kFirmwareRows) && InRowOrder(kDisplayRows)
                  && InRowOrder(kImageRows),
              "device-model rows out of order");

// "9, 10", "1-8, 10, 12-16", "all" (1000), "even" (1001), "" (empty).
QList<int> ParsePortList(const char *text)
{
    QList<int> ports;
    // Holds the whole port text, whatever it says, not just the "all" case.
    const QString all = QString::fromLatin1(text);
    // The two keywords have to be handled before the splitting below, where toInt would turn them
    // into port 0. The comparison is case-sensitive, so "All" would end up as port 0.
    if (all == QLatin1String("all"))
        return {1000};
    // The braces give a list with the single element 1001. That number is a marker and not a port,
    // so whoever reads the list must check for 1000 and 1001 before treating the entries as port
    // numbers.
    if (all == QLatin1String("even"))
        return {1001};
    // Skipping empty parts is what makes "" give an empty list. Without it, splitting "" would
    // yield one empty part, which toInt turns into port 0.
    const QStringList parts = all.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        // The space after each comma is still in the part and is trimmed here. "1-8, 10, 12-16"
        // becomes the bounds 1 and 8, then 10 alone, then 12 and 16, which adds up to 14 ports.
        const QStringList bounds = part.trimmed().split(QLatin1Char('-'));
        // Text that isn't a number gives 0 without any error, so a typing slip in a table shows up
        // as port 0 in the list.
        const int first = bounds.value(0).toInt();
        // A single number serves as both ends of its range, so the loop below adds it once.
        const int last = bounds.size() > 1 ? bounds.value(1).toInt() : first;
        // Both ends are included. A range written backwards, such as "8-1", adds nothing. Ports
        // are appended in the order written, with no sorting and no removal of duplicates.
        for (int port = first; port <= last; ++port)
            ports.append(port);
    }
    return ports;
}

// Turns the fixed slots of an ImageRow array into a list holding only the filled ones, so the list
// size is the number of variants. Taking the array by reference keeps its length in the type, so
// an array of another size is refused.
QStringList ToStringList(const char *const (&texts)[kMaxVariants])
{
    QStringList list;
    for (const char *text : texts) {
        // Tests for a null pointer, not for an empty text: an entry written as "" would be kept as
        // an empty string. Slots must be filled from the front, because a null slot before a
        // filled one would move the later text to a lower index.
        if (text)
            list.append(QString::fromUtf8(text));
    }
    return list;
}

} // namespace

// Copies the four table entries of one model into the given structure, converting texts to QString
// and port texts to number lists. Members not assigned here keep what they held, so the caller
// should pass a structure that already has its defaults. Assigned lists are replaced, not
// extended, so filling the same row twice gives the same result.
void FillAddDeviceInfoRow(int index, StAddDeviceInfo &row)
{
    // Must come before the lookups, as index 0 would read position -1. For an index out of range
    // the structure stays untouched and the caller gets no signal; this is how rows 0, 66 and 67
    // keep their defaults.
    if (index < 1 || index > kModelRowCount)
        return;
    // The index counts from 1 and the arrays from 0, so row 58 is read from position 57 in each of
    // the four tables.
    const IdentityRow &id = kIdentityRows[index - 1];
    const FirmwareRow &fw = kFirmwareRows[index - 1];
    const DisplayRow &disp = kDisplayRows[index - 1];
    const ImageRow &img = kImageRows[index - 1];

    row.m_modelName = QString::fromUtf8(id.modelName);
    row.m_category = id.category;
    row.m_groupId = id.groupId;
    row.m_portCount = id.portCount;
    // A list may come back holding just 1000 or 1001, so its size is not always the number of
    // ports: row 8 gives a reversed list of one entry that stands for all 5 of its ports.
    row.m_sfpPortList = ParsePortList(id.sfpPorts);
    row.m_qsfpPortList = ParsePortList(id.qsfpPorts);
    row.m_reversedPortList = ParsePortList(id.reversedPorts);
    row.m_noPoeSupplyPortList = ParsePortList(id.noPoeSupplyPorts);
    row.m_firstSharedPort = id.firstSharedPort;
    row.m_stackSupported = id.stackSupported;
    row.m_largePortImage = id.largePortImage;

    // The texts of this block are copied as they stand. Gates are neither parsed nor compared with
    // a revision here, so a misspelt keyword or revision reaches the structure unnoticed.
    row.m_fwModelCode = QString::fromUtf8(fw.fwModelCode);
    row.m_fwModelCodeStart = fw.fwModelCodeStart;
    row.m_fwModelCodeEnd = fw.fwModelCodeEnd;
    row.m_fwRevisionOffset = fw.fwRevisionOffset;
    row.m_fwRevisionAscii = fw.fwRevisionAscii;
    row.m_fwHeaderScrambled = fw.fwHeaderScrambled;
    row.m_fwUpdateSupported = fw.fwUpdateSupported;
    row.m_fwUpdateType = fw.fwUpdateType;
    row.m_fwUpdateGateEnabled = fw.fwUpdateGateEnabled;
    row.m_fwUpdateGate = QString::fromUtf8(fw.fwUpdateGate);
    row.m_configTransferSupported = fw.configTransferSupported;
    row.m_switchNameGate = QString::fromUtf8(fw.switchNameGate);
    row.m_ipAddressSettingVisible = fw.ipAddressSettingVisible;
    row.m_switchSettingSupported = fw.switchSettingSupported;
    row.m_settingGroupCount = fw.settingGroupCount;

    // A member added to DisplayRow also needs its own assignment here. Without one the code still
    // compiles, and the structure keeps its default for every model.
    row.m_vlanInfoSupported = disp.vlanInfoSupported;
    row.m_vlanIdGetType = disp.vlanIdGetType;
    row.m_poeOverBudgetCaution = disp.poeOverBudgetCaution;
    row.m_poeKind = disp.poeKind;
    row.m_poePowerReported = disp.poePowerReported;
    row.m_poeControlSupported = disp.poeControlSupported;
    row.m_poeMaxSupplyPower = disp.poeMaxSupplyPower;
    row.m_poeDefaultRemainingPower = disp.poeDefaultRemainingPower;
    row.m_webSettingVisible = disp.webSettingVisible;
    row.m_baseSettingVisible = disp.baseSettingVisible;
    row.m_bandwidthTabVisible = disp.bandwidthTabVisible;
    row.m_aliveCheckColumnVisible = disp.aliveCheckColumnVisible;
    row.m_powerColumnVisible = disp.powerColumnVisible;
    row.m_poePauseColumnVisible = disp.poePauseColumnVisible;
    row.m_aliveCheckTarget = disp.aliveCheckTarget;
    row.m_powerSavingKind = disp.powerSavingKind;
    row.m_sfpRxPowerSupported = disp.sfpRxPowerSupported;

    // Each list is built on its own, so the four can differ in length. Row 1 gives one panel, one
    // icon and two empty colour lists, while row 58 gives two entries in each.
    row.m_panelImageList = ToStringList(img.panelImages);
    row.m_iconImageList = ToStringList(img.iconImages);
    row.m_colorPrefixList = ToStringList(img.colorPrefixes);
    row.m_colorModelNameList = ToStringList(img.colorModelNames);
    row.m_hasVirtualController = img.hasVirtualController;
    row.m_wirelessModuleRange = img.wirelessModuleRange;
    row.m_hasThirdRadio = img.hasThirdRadio;
    row.m_radioPanelSwitch = img.radioPanelSwitch;
}
