/*
 * Expands two compact range tables, one for switch items and one for port items, into constant
 * maps that are looked up by item number. Each range row carries both the presence bits and the
 * layout, so the flag map and the layout map built from one table hold the same keys. The query
 * functions below go through these maps and treat an unknown item as absent or as having no height
 * factor.
 */
#include "setting_item_tables.h"

namespace {

// Bits, one per family, so kBoth is 1 | 2. A kNeither row still gets an entry in both maps: its
// two flags are false, but its layout can be looked up.
enum EFamilies { kGrv8675 = 1, kOther = 2, kBoth = 3, kNeither = 0 };

const QColor kWhite(255, 255, 255, 255);
const QColor kLightGrey(240, 240, 240, 255);

struct StRow
{
    int first;
    int last;
    int families;
    int rowSpanCol1;
    int rowSpanCol3;
    int colSpan;
    int heightFactor;
    int indent;
};

// first, last, families, column 1 span, column 3 span, column span, height, indent
const StRow kSwitchRows[] = {
    {0, 3, kBoth, 0, 0, 0, 0, 1},
    {4, 4, kGrv8675, 0, 0, 0, 0, 1},
    {5, 5, kGrv8675, 0, 0, 3, 0, 1},
    {6, 6, kGrv8675, 0, 2, 0, 0, 2},
    {7, 7, kGrv8675, 0, 0, 0, 2, 2},
    {8, 8, kGrv8675, 0, 0, 3, 0, 0},
    {9, 9, kGrv8675, 0, 25, 0, 0, 2},
    {10, 33, kGrv8675, 0, 0, 0, 0, 2},
    {34, 34, kNeither, 0, 0, 2, 0, 0},
    {35, 35, kNeither, 0, 33, 0, 2, 2},
    {36, 67, kNeither, 0, 0, 0, 2, 2},
    {68, 74, kOther, 0, 0, 0, 0, 1},
    {75, 76, kBoth, 0, 0, 0, 0, 1},
    {77, 78, kOther, 0, 0, 0, 0, 1},
    {79, 80, kBoth, 0, 0, 0, 0, 1},
};

// Spans count rows from the row that carries them: item 14 has a column 3 span of 35 and so
// reaches item 48, and item 16 has a column 1 span of 33 and ends at the same row. Changing a
// range means adjusting the span that covers it.
const StRow kPortRows[] = {
    {0, 0, kBoth, 0, 0, 3, 0, 1},
    {1, 1, kBoth, 0, 8, 0, 0, 2},
    {2, 3, kBoth, 0, 0, 0, 0, 2},
    {4, 6, kGrv8675, 0, 0, 0, 0, 2},
    {7, 7, kBoth, 0, 0, 0, 0, 2},
    {8, 8, kGrv8675, 0, 0, 0, 0, 2},
    {9, 9, kGrv8675, 0, 0, 3, 0, 1},
    {10, 10, kGrv8675, 0, 3, 0, 0, 2},
    {11, 12, kGrv8675, 0, 0, 0, 0, 2},
    {13, 13, kBoth, 0, 0, 3, 0, 0},
    {14, 14, kBoth, 0, 35, 0, 0, 2},
    {15, 15, kBoth, 0, 0, 0, 0, 2},
    {16, 16, kBoth, 33, 0, 0, 0, 2},
    {17, 48, kBoth, 0, 0, 0, 0, 2},
    {49, 49, kGrv8675, 0, 0, 3, 0, 0},
    {50, 50, kGrv8675, 24, 24, 0, 0, 2},
    {51, 73, kGrv8675, 0, 0, 0, 0, 2},
    {74, 74, kGrv8675, 0, 0, 3, 0, 1},
    {75, 75, kGrv8675, 5, 10, 0, 0, 2},
    {76, 79, kGrv8675, 0, 0, 0, 0, 2},
    {80, 80, kGrv8675, 5, 0, 0, 0, 2},
    {81, 84, kGrv8675, 0, 0, 0, 0, 2},
    {85, 85, kGrv8675, 0, 0, 0, 0, 1},
    {86, 86, kOther, 0, 0, 0, 0, 1},
};

template <size_t N>
QMap<int, StItemFlags> Flags(const StRow (&rows)[N])
{
    QMap<int, StItemFlags> table;
    for (const StRow &row : rows) {
        for (int item = row.first; item <= row.last; ++item)
            table.insert(item, StItemFlags{(row.families & kGrv8675) != 0, (row.families & kOther) != 0});
    }
    return table;
}

// rowSpanCol2 and rowSpanCol2Edit have no column in StRow and stay at their default of 0.
template <size_t N>
QMap<int, StItemLayout> Layouts(const StRow (&rows)[N])
{
    QMap<int, StItemLayout> table;
    for (const StRow &row : rows) {
        for (int item = row.first; item <= row.last; ++item) {
            StItemLayout layout;
            layout.rowSpanCol1 = row.rowSpanCol1;
            layout.rowSpanCol3 = row.rowSpanCol3;
            layout.colSpan = row.colSpan;
            layout.heightFactor = row.heightFactor;
            layout.indent = row.indent;
            // Headings are white throughout; other rows show the value
            // column in light grey.
            layout.background = {kWhite, kWhite, row.colSpan != 0 ? kWhite : kLightGrey, kWhite};
            table.insert(item, layout);
        }
    }
    return table;
}

bool Present(const QMap<int, StItemFlags> &table, int item, int family)
{
    // The family is used as an array index below, so anything but 0 or 1 must be turned away
    // first.
    if (family < 0 || family > 1)
        return false;
    const auto found = table.constFind(item);
    return found != table.constEnd() && (*found)[static_cast<size_t>(family)];
}

} // namespace

// Built during static initialisation, after the colours and row tables above that they read;
// static initialisers in other source files cannot rely on these maps being filled yet.
const QMap<int, StItemFlags> g_switchItemFlagTable = Flags(kSwitchRows);
const QMap<int, StItemFlags> g_portItemFlagTable = Flags(kPortRows);
const QMap<int, StItemLayout> g_switchItemLayoutTable = Layouts(kSwitchRows);
const QMap<int, StItemLayout> g_portItemLayoutTable = Layouts(kPortRows);

int SettingFamilyOfModel(int modelIndex)
{
    return (modelIndex == 14 || modelIndex == 15 || modelIndex == 16) ? 0 : 1;
}

bool IsSwitchItemPresent(int item, int family)
{
    return Present(g_switchItemFlagTable, item, family);
}

bool IsPortItemPresent(int item, int family)
{
    return Present(g_portItemFlagTable, item, family);
}

int SwitchItemEditHeightFactor(int item)
{
    // An unknown item yields a default layout, hence factor 0, and 0 is returned before the extra
    // row is added. Item 7 has factor 2 and gives 3; item 36 also has 2 and stays at 2.
    const int factor = g_switchItemLayoutTable.value(item).heightFactor;
    if (factor == 0)
        return 0;
    return item == SW_ITEM_LOOP_DETECT_ACTION ? factor + 1 : factor;
}
