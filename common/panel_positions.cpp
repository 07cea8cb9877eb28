// Where the icons sit on the program's own front-panel pictures (drawn by
// scripts/make_device_images.cpp, 480 x 120 pixels each). The pictures are
// plain, so one rule places every model's ports: odd ports on the upper row
// and even ports below them, left to right, in two rows of up to 14 columns
// or, for the larger models, in two such bands one above the other. After
// the LAN ports come the SFP slots of shared ports (their pairs follow the
// ports they share), then, on stack-capable switches, the place of the
// stack number picture at the left edge, and on access points the places of
// the radio indicators on the right half.

#include "add_device_info.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr int kGridLeft = 44;      // left of column 0; the stack number sits left of it
constexpr int kColumnStep = 30;    // a port label is 26 pixels wide
constexpr int kTwoRowLimit = 28;   // up to 14 columns fit the picture's width
constexpr int kTwoRowTop = 50;     // y of the upper row (the label's top is y - 5)
constexpr int kTwoRowStep = 28;
constexpr int kFourRowTop = 30;
constexpr int kFourRowStep = 22;
constexpr StPortPosition kStackNumberPlace{12, 50};
constexpr int kRadioLeft = 300;
constexpr int kRadioStep = 46;     // a radio label is 38 pixels wide
constexpr int kRadioTop = 46;
constexpr int kRadioPlaces = 3;

int HighestPort(const QList<int> &ports)
{
    int highest = 0;
    for (int port : ports) {
        if (port < 1000)
            highest = std::max(highest, port);
    }
    return highest;
}

// The pair of port + 2 (or + 4) that the SFP side of a shared port takes.
int SharedSlotEnd(int index)
{
    switch (index) {
    case 7:
        return 28;   // ports 21 to 24 -> pairs of 25 to 28
    case 23:
    case 24:
    case 34:
    case 44:
        return 12;   // ports 9 and 10 -> pairs of 11 and 12
    case 35:
        return 20;   // ports 17 and 18 -> pairs of 19 and 20
    default:
        return 0;
    }
}

std::vector<StPortPosition> Grid(int cells)
{
    std::vector<StPortPosition> out;
    out.reserve(static_cast<size_t>(cells));
    if (cells <= kTwoRowLimit) {
        for (int i = 0; i < cells; ++i)
            out.push_back({kGridLeft + (i / 2) * kColumnStep, kTwoRowTop + (i % 2) * kTwoRowStep});
        return out;
    }
    const int half = ((cells + 1) / 2 + 1) & ~1;   // the upper band, an even count
    for (int i = 0; i < cells; ++i) {
        const int band = i < half ? 0 : 1;
        const int j = i - band * half;
        out.push_back({kGridLeft + (j / 2) * kColumnStep, kFourRowTop + (band * 2 + j % 2) * kFourRowStep});
    }
    return out;
}

} // namespace

void AssignPanelPositions(int index, StAddDeviceInfo &row)
{
    // Built once, with the table; the rows point into this storage for the
    // life of the process.
    static std::array<std::vector<StPortPosition>, CAddDeviceInfoManager::kRowCount> storage;
    if (index <= CAddDeviceInfoManager::kEmptyIndex || index >= CAddDeviceInfoManager::kDanteIndex)
        return;
    std::vector<StPortPosition> &positions = storage[static_cast<size_t>(index)];
    if (row.m_category == 2) {
        positions = Grid(row.m_portCount);
        for (int r = 0; r < kRadioPlaces; ++r)
            positions.push_back({kRadioLeft + r * kRadioStep, kRadioTop});
    } else {
        const int cells = std::max({row.m_portCount, HighestPort(row.m_sfpPortList),
                                    HighestPort(row.m_qsfpPortList), SharedSlotEnd(index)});
        positions = Grid(cells);
        if (row.m_stackSupported)
            positions.push_back(kStackNumberPlace);   // pair portCount + 1
    }
    row.m_portPositionTable = positions.data();
    row.m_portPositionCount = static_cast<int>(positions.size());
}
