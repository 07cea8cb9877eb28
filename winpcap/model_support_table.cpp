#include "model_support_table.h"

#include "add_device_info.h"
#include "main_window_services.h"
#include "device_info_store.h"

#include <QByteArray>

namespace {

// A set of model groups as a bit mask: R(first, last) for a range, R(group)
// for one group.
constexpr uint32_t R(int first, int last)
{
    uint32_t mask = 0;
    for (int group = first; group <= last; ++group)
        mask |= 1u << group;
    return mask;
}

constexpr uint32_t R(int group)
{
    return R(group, group);
}

struct StSupportLine {
    int32_t id;
    uint32_t get;
    uint32_t set;
    uint32_t execute;
};

// One line per id, in id order: the groups that support a get, a set and an
// execute. Ids without a comment have no key in the parameter table and
// cannot be requested by key.
constexpr StSupportLine kSupportLines[] = {
    {257, R(0, 19), 0, 0},  // boot-rom-version
    {258, R(0, 19), 0, 0},  // firmware-revision
    {259, R(0, 19), 0, 0},  // serial-number
    {260, R(0, 19), 0, 0},  // model-name
    {261, R(0, 19), 0, 0},  // system-macaddress
    {262, R(0, 19), R(0, 1) | R(5) | R(7, 8) | R(11, 19), 0},  // system-name
    {263, R(0, 1) | R(6, 10), R(0, 1) | R(7, 8), 0},  // energy-saving
    {264, R(0, 1) | R(7, 8) | R(14, 19), R(0, 1) | R(7, 8) | R(14, 19), 0},  // led-brightness
    {265, R(0, 1) | R(7, 8) | R(14, 19), 0, 0},  // status-led-mode
    {266, R(0, 1) | R(15) | R(17, 19), 0, 0},  // status-fan
    {267, 0, 0, R(0, 2) | R(6, 10) | R(14, 19)},  // restart
    {268, R(0, 2) | R(6, 10) | R(14, 19), 0, 0},  // system-uptime
    {269, R(2), 0, 0},  // power-supply
    {270, R(1) | R(15) | R(17, 19), 0, 0},  // status-fan-rpm
    {272, R(5) | R(11, 13), 0, 0},  // setting-info
    {273, R(5) | R(11, 13), 0, 0},  // stack-info
    {274, R(7, 8), R(7, 8), 0},  // flow-control-system-use
    {275, 0, 0, R(7, 8)},  // cold-start
    {277, 0, 0, R(16, 19)},
    {278, 0, 0, R(16, 19)},
    {279, R(5) | R(11, 13), 0, 0},  // status-kaldo-info
    {513, R(0, 1) | R(6, 10) | R(14, 19), R(0, 1) | R(7, 8) | R(14, 19), 0},  // port-speed
    {514, R(0, 1) | R(6, 10) | R(14, 19), R(0, 1) | R(7, 8) | R(14, 19), 0},  // port-use
    {515, R(0, 1) | R(6, 10) | R(14, 19), R(0, 1) | R(7, 8) | R(14, 19), 0},  // port-auto-crossover
    {516, R(0, 1) | R(6) | R(9, 10) | R(14, 15), R(0, 1) | R(14, 15), 0},  // port-speed-downshift
    {517, R(0, 1) | R(6) | R(9, 10) | R(14, 19), R(0, 1) | R(14, 19), 0},  // port-flow-control
    {518, R(0, 19), 0, 0},  // status-port-speed
    {519, R(0, 1) | R(7, 8) | R(14, 19), R(0, 1) | R(7, 8) | R(14, 19), 0},  // port-blocking-control-packet
    {520, R(0, 1) | R(14, 19), R(0, 1) | R(14, 19), 0},  // port-blocking-data-packet
    {521, R(3, 5) | R(11, 19), R(14, 19), 0},  // port-eee
    {522, R(3, 5) | R(11, 19), 0, 0},  // status-port-eee
    {523, R(16, 19), 0, 0},  // status-port-sfp-rx-power
    {524, R(5) | R(10, 13) | R(16) | R(19), 0, 0},  // status-combo-port
    {525, R(5) | R(11, 13), 0, 0},  // status-port-all
    {769, R(0, 1) | R(6, 10) | R(14, 19), R(0, 1) | R(14, 19), 0},  // macaddress-aging
    {770, R(0, 1) | R(6, 10) | R(14, 19), R(0, 1) | R(14, 19), 0},  // macaddress-aging-timer
    {771, R(0, 19), 0, 0},  // status-macaddress-addr
    {772, R(0, 1) | R(3, 19), 0, 0},  // status-macaddress-port
    {773, 0, 0, R(0, 19)},  // clear-macaddress-table
    {1025, R(0, 2), R(0, 2), 0},  // vlan-id
    {1026, R(0, 2), R(0, 2), 0},  // vlan-port-mode
    {1027, R(0, 2), R(0, 2), 0},  // vlan-access
    {1028, R(0, 2), R(0, 2), 0},  // vlan-trunk
    {1029, R(0, 1), R(0, 1), 0},  // vlan-multiple-use
    {1030, R(0, 1), R(0, 1), 0},  // vlan-multiple
    {1281, R(0, 1), R(0, 1), 0},  // qos-dscp-remark-type
    {1282, R(0, 1), R(0, 1), 0},  // qos-dscp-remark-class
    {1283, R(0, 1), R(0, 1), 0},  // qos-speed-unit
    {1284, R(0, 1), R(0, 1), 0},  // qos-policing-use
    {1285, R(0, 1), R(0, 1), 0},  // qos-policing-speed
    {1286, R(0, 1), R(0, 1), 0},  // qos-shaping-use
    {1287, R(0, 1), R(0, 1), 0},  // qos-shaping-speed
    {1288, 0, 0, 0},
    {1289, R(16, 19), R(16, 19), 0},
    {1290, R(16, 19), R(16, 19), 0},
    {1291, R(7, 8) | R(16, 19), R(7, 8) | R(16, 19), 0},  // qos-system-use
    {1292, R(16, 19), R(16, 19), 0},
    {1537, R(0, 1), R(0, 1), 0},  // mirroring-use
    {1538, R(0, 1), R(0, 1), 0},  // mirroring-dest
    {1539, R(0, 1), R(0, 1), 0},  // mirroring-src-rx
    {1540, R(0, 1), R(0, 1), 0},  // mirroring-src-tx
    {1541, R(7, 8) | R(16, 19), R(7, 8) | R(16, 19), 0},  // mirroring-all
    {1793, R(0, 1) | R(3, 19), R(0, 1), 0},  // counter-frame-rx-type
    {1794, R(0, 1) | R(3, 19), R(0, 1), 0},  // counter-frame-tx-type
    {1795, R(0, 1) | R(3, 19), 0, 0},  // status-counter-frame-rx
    {1796, R(0, 1) | R(3, 19), 0, 0},  // status-counter-frame-tx
    {1797, R(0, 1) | R(3, 19), 0, 0},  // status-counter-octet-rx
    {1798, R(0, 1) | R(3, 19), 0, 0},  // status-counter-octet-tx
    {1799, 0, 0, R(0, 1) | R(6, 10) | R(14, 19)},  // clear-counter
    {2049, R(0, 1), R(0, 1), 0},  // loopdetect-count
    {2050, R(0, 1), R(0, 1), 0},  // loopdetect-time
    {2051, R(0, 1) | R(6) | R(9, 10), R(0, 1), 0},  // loopdetect-linkdown
    {2052, R(0, 1), R(0, 1), 0},  // loopdetect-recovery-timer
    {2053, R(0, 1) | R(6, 10) | R(14, 19), R(0, 1) | R(14, 19), 0},  // loopdetect-port-use
    {2054, R(0, 1) | R(3, 19), 0, 0},  // status-loopdetect-port
    {2055, R(0, 1), 0, 0},  // status-loopdetect-recovery-timer
    {2056, 0, 0, R(0, 1) | R(6) | R(9, 10)},  // reset-loopdetect
    {2057, R(0, 1), R(0, 1), 0},  // loopdetect-use-control-packet
    {2058, R(7, 8), R(7, 8), 0},  // loopdetect-system-use
    {2305, R(1), R(1), 0},  // poe-class
    {2306, R(1) | R(8, 9) | R(11) | R(15) | R(18, 19), 0, 0},  // status-poe-supply
    {2307, R(1) | R(8, 9) | R(11) | R(15) | R(18, 19), 0, 0},  // status-poe-detect-class
    {2308, R(1) | R(15) | R(17, 19), 0, 0},  // status-poe-temperature
    {2309, R(1) | R(8, 9) | R(11) | R(15) | R(18, 19), 0, 0},  // status-poe-state
    {2310, 0, 0, R(1)},  // restart-poe-supply
    {2311, 0, 0, R(8, 9) | R(11) | R(15) | R(18, 19)},  // stop-poe-supply
    {2312, 0, 0, R(8, 9) | R(11) | R(15) | R(18, 19)},  // start-poe-supply
    {2313, R(8, 9) | R(11) | R(15) | R(18, 19), 0, 0},  // status-poe-supply-total
    {2314, R(8, 9) | R(11) | R(15) | R(18, 19), 0, 0},  // status-poe-supply-detail
    {2561, R(0, 1), R(0, 1), 0},  // routebackup-backup-port
    {2562, R(0, 1), 0, 0},  // status-routebackup-port
    {4097, R(2), 0, 0},  // airlink-enable
    {4098, R(2), 0, 0},  // airlink-mode
    {4099, R(2), 0, 0},  // airlink-channel
    {4100, R(2), 0, 0},  // airlink-bandwidth
    {4101, R(2), 0, 0},  // airlink-station
    {4102, 0, 0, 0},  // airlink-mdm-use
    {4113, 0, 0, R(2)},  // ap-revup-go
    {4114, R(2), 0, 0},  // ap-system-location
    {4115, R(2, 5) | R(11, 19), R(2, 5) | R(11, 19), 0},  // ap-ip-vlan-address
    {4116, R(2), 0, 0},  // ap-vlan-register-number
    {4117, R(3, 5) | R(11, 19), 0, 0},  // port-vlan-id-all
    {4353, 0, 0, 0},
    {4354, 0, 0, 0},
    {4609, 0, R(7, 8) | R(16, 19), 0},  // vlan-port-mode-all
    {4610, R(3) | R(5) | R(7, 8) | R(11, 19), 0, 0},  // vlan-port-vlan-all
    {4611, R(16, 19), 0, 0},
    {4865, R(10), 0, 0},  // lag-type
    {4866, R(16, 19), R(16, 19), 0},
    {4867, R(16, 19), R(16, 19), 0},
    {4868, R(16, 19), 0, 0},
    {5378, R(11, 13), 0, 0},  // status-peripheral-all
    {6145, R(7, 8), R(7, 8), 0},  // igmp-snooping-system-use
    {0xFF031B, 0, 0, R(7, 8)},  // grv6958-factory-led
};

struct StModelSupportTable {
    StModelSupportRow rows[kModelGroupCount][kModelSupportRowsPerGroup];

    StModelSupportTable()
        : rows()
    {
        int used[kModelGroupCount] = {};
        for (const StSupportLine &line : kSupportLines) {
            for (int group = 0; group < kModelGroupCount; ++group) {
                const uint32_t bit = 1u << group;
                if (!((line.get | line.set | line.execute) & bit))
                    continue;
                // Checked at compile time below; the guard only keeps a bad
                // edit of the lines from writing past a group.
                if (used[group] >= kModelSupportRowsPerGroup)
                    continue;
                StModelSupportRow &row = rows[group][used[group]++];
                row.m_id = line.id;
                row.m_get = (line.get & bit) ? 1 : 0;
                row.m_set = (line.set & bit) ? 1 : 0;
                row.m_execute = (line.execute & bit) ? 1 : 0;
                row.m_reserved = 0;
            }
        }
    }
};

// Every group fits its 120 rows, and no line names a group past 20.
constexpr bool GroupsFit()
{
    for (int group = 0; group < 32; ++group) {
        int count = 0;
        for (const StSupportLine &line : kSupportLines) {
            if ((line.get | line.set | line.execute) & (1u << group))
                ++count;
        }
        if (group >= kModelGroupCount && count > 0)
            return false;
        if (count > kModelSupportRowsPerGroup)
            return false;
    }
    return true;
}
static_assert(GroupsFit(), "a group overflows its rows or is out of range");

const StModelSupportTable &Table()
{
    static const StModelSupportTable table;
    return table;
}

} // namespace

const StModelSupportRow *GetModelSupportRows(int group)
{
    if (group < 0 || group >= kModelGroupCount)
        return nullptr;
    return Table().rows[group];
}

bool IsGroupSupportParam(int group, int32_t id, int operation)
{
    const StModelSupportRow *rows = GetModelSupportRows(group);
    if (!rows || id == 0)
        return false;
    for (int i = 0; i < kModelSupportRowsPerGroup; ++i) {
        const StModelSupportRow &row = rows[i];
        if (row.m_id != id)
            continue;
        switch (operation) {
        case 0:
        case 1:
            return row.m_set != 0;
        case 2:
            return row.m_get != 0;
        case 3:
            return row.m_execute != 0;
        default:
            return false;
        }
    }
    return false;
}

bool IsModelSupportParam(const unsigned char *mac, int32_t id, int operation)
{
    if (!mac)
        return false;
    const CMainWindowServices *services = CMainWindowServices::GetServices();
    CDeviceInfoStore *store = services ? services->GetDeviceInfoStore() : nullptr;
    if (!store)
        return false;
    const int modelNo = store->GetModelNo(QByteArray(reinterpret_cast<const char *>(mac), 6));
    const int group = CAddDeviceInfoManager::GetInstance()->GetGroupId(modelNo);
    return IsGroupSupportParam(group, id, operation);
}
