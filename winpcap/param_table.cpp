/*
 * Holds the fixed table that ties a text key to its numeric wire id, value encoding, index shape
 * and retry counts, and finds a row by key or by id. Both lookups walk the same constant array and
 * return a pointer into it, so a caller reads the encoding and retries straight from the row. The
 * rows hold std::string, so the array is filled while the program starts; the constructor of a
 * static object in another source file must not count on finding anything yet.
 */
#include "param_table.h"

#include "kaldo_codec.h"

// One row per key, in id order. Every get and set is retried once, except a
// set of "energy-saving" or "port-flow-control", which is never repeated.
const StParamTableEntry g_paramTable[kParamTableRowCount] = {
    {"boot-rom-version", 257, KALDO_VALUE_OCTETS, 0, 1, 1},
    {"firmware-revision", 258, KALDO_VALUE_OCTETS, 0, 1, 1},
    {"serial-number", 259, KALDO_VALUE_OCTETS, 0, 1, 1},
    {"model-name", 260, KALDO_VALUE_OCTETS, 0, 1, 1},
    {"system-macaddress", 261, KALDO_VALUE_OCTETS, 0, 1, 1},
    {"system-name", 262, KALDO_VALUE_OCTETS, 0, 1, 1},
    {"energy-saving", 263, KALDO_VALUE_INTEGER, 0, 1, 0},
    {"led-brightness", 264, KALDO_VALUE_INTEGER, 0, 1, 1},
    {"status-led-mode", 265, KALDO_VALUE_INTEGER, 0, 1, 1},
    {"status-fan", 266, KALDO_VALUE_INTEGER, 0, 1, 1},
    {"restart", 267, KALDO_VALUE_NULL, 0, 1, 1},
    {"system-uptime", 268, KALDO_VALUE_INTEGER, 0, 1, 1},
    {"power-supply", 269, KALDO_VALUE_INTEGER, 0, 1, 1},
    {"status-fan-rpm", 270, KALDO_VALUE_INTEGER, 0, 1, 1},
    {"setting-info", 272, KALDO_VALUE_INTEGER, 0, 1, 1},
    {"stack-info", 273, KALDO_VALUE_INTEGER, 0, 1, 1},
    {"flow-control-system-use", 274, KALDO_VALUE_INTEGER, 0, 1, 1},
    {"cold-start", 275, KALDO_VALUE_NULL, 0, 1, 1},
    {"status-kaldo-info", 279, KALDO_VALUE_NULL, 0, 1, 1},
    {"port-speed", 513, KALDO_VALUE_INTEGER, 1, 1, 1},
    {"port-use", 514, KALDO_VALUE_INTEGER, 1, 1, 1},
    {"port-auto-crossover", 515, KALDO_VALUE_INTEGER, 1, 1, 1},
    {"port-speed-downshift", 516, KALDO_VALUE_INTEGER, 1, 1, 1},
    {"port-flow-control", 517, KALDO_VALUE_INTEGER, 1, 1, 0},
    {"status-port-speed", 518, KALDO_VALUE_INTEGER, 1, 1, 1},
    {"port-blocking-control-packet", 519, KALDO_VALUE_INTEGER, 1, 1, 1},
    {"port-blocking-data-packet", 520, KALDO_VALUE_INTEGER, 1, 1, 1},
    {"port-eee", 521, KALDO_VALUE_INTEGER, 1, 1, 1},
    {"status-port-eee", 522, KALDO_VALUE_INTEGER, 1, 1, 1},
    {"status-port-sfp-rx-power", 523, KALDO_VALUE_INTEGER, 0, 1, 1},
    {"status-combo-port", 524, KALDO_VALUE_INTEGER, 0, 1, 1},
    {"status-port-all", 525, KALDO_VALUE_INTEGER, 0, 1, 1},
    {"macaddress-aging", 769, KALDO_VALUE_INTEGER, 0, 1, 1},
    {"macaddress-aging-timer", 770, KALDO_VALUE_INTEGER, 0, 1, 1},
    {"status-macaddress-addr", 771, KALDO_VALUE_INTEGER, 2, 1, 1},
    {"status-macaddress-port", 772, KALDO_VALUE_OCTETS, 1, 1, 1},
    {"clear-macaddress-table", 773, KALDO_VALUE_NULL, 0, 1, 1},
    {"vlan-id", 1025, KALDO_VALUE_INTEGER, 4, 1, 1},
    {"vlan-port-mode", 1026, KALDO_VALUE_INTEGER, 1, 1, 1},
    {"vlan-access", 1027, KALDO_VALUE_INTEGER, 1, 1, 1},
    {"vlan-trunk", 1028, KALDO_VALUE_INTEGER, 8, 1, 1},
    {"vlan-multiple-use", 1029, KALDO_VALUE_INTEGER, 0, 1, 1},
    {"vlan-multiple", 1030, KALDO_VALUE_INTEGER, 6, 1, 1},
    {"qos-dscp-remark-type", 1281, KALDO_VALUE_INTEGER, 1, 1, 1},
    {"qos-dscp-remark-class", 1282, KALDO_VALUE_INTEGER, 1, 1, 1},
    {"qos-speed-unit", 1283, KALDO_VALUE_INTEGER, 0, 1, 1},
    {"qos-policing-use", 1284, KALDO_VALUE_INTEGER, 1, 1, 1},
    {"qos-policing-speed", 1285, KALDO_VALUE_INTEGER, 1, 1, 1},
    {"qos-shaping-use", 1286, KALDO_VALUE_INTEGER, 1, 1, 1},
    {"qos-shaping-speed", 1287, KALDO_VALUE_INTEGER, 1, 1, 1},
    {"qos-system-use", 1291, KALDO_VALUE_INTEGER, 1, 1, 1},
    {"mirroring-use", 1537, KALDO_VALUE_INTEGER, 0, 1, 1},
    {"mirroring-dest", 1538, KALDO_VALUE_INTEGER, 0, 1, 1},
    {"mirroring-src-rx", 1539, KALDO_VALUE_INTEGER, 1, 1, 1},
    {"mirroring-src-tx", 1540, KALDO_VALUE_INTEGER, 1, 1, 1},
    {"mirroring-all", 1541, KALDO_VALUE_INTEGER, 1, 1, 1},
    {"counter-frame-rx-type", 1793, KALDO_VALUE_INTEGER, 7, 1, 1},
    {"counter-frame-tx-type", 1794, KALDO_VALUE_INTEGER, 7, 1, 1},
    {"status-counter-frame-rx", 1795, KALDO_VALUE_INTEGER, 7, 1, 1},
    {"status-counter-frame-tx", 1796, KALDO_VALUE_INTEGER, 7, 1, 1},
    {"status-counter-octet-rx", 1797, KALDO_VALUE_INTEGER, 1, 1, 1},
    {"status-counter-octet-tx", 1798, KALDO_VALUE_INTEGER, 1, 1, 1},
    {"clear-counter", 1799, KALDO_VALUE_NULL, 0, 1, 1},
    {"loopdetect-count", 2049, KALDO_VALUE_INTEGER, 0, 1, 1},
    {"loopdetect-time", 2050, KALDO_VALUE_INTEGER, 0, 1, 1},
    {"loopdetect-linkdown", 2051, KALDO_VALUE_INTEGER, 0, 1, 1},
    {"loopdetect-recovery-timer", 2052, KALDO_VALUE_INTEGER, 0, 1, 1},
    {"loopdetect-port-use", 2053, KALDO_VALUE_INTEGER, 1, 1, 1},
    {"status-loopdetect-port", 2054, KALDO_VALUE_INTEGER, 1, 1, 1},
    {"status-loopdetect-recovery-timer", 2055, KALDO_VALUE_INTEGER, 1, 1, 1},
    {"reset-loopdetect", 2056, KALDO_VALUE_NULL, 0, 1, 1},
    {"loopdetect-use-control-packet", 2057, KALDO_VALUE_INTEGER, 0, 1, 1},
    {"loopdetect-system-use", 2058, KALDO_VALUE_INTEGER, 0, 1, 1},
    {"poe-class", 2305, KALDO_VALUE_INTEGER, 1, 1, 1},
    {"status-poe-supply", 2306, KALDO_VALUE_INTEGER, 1, 1, 1},
    {"status-poe-detect-class", 2307, KALDO_VALUE_INTEGER, 1, 1, 1},
    {"status-poe-temperature", 2308, KALDO_VALUE_INTEGER, 0, 1, 1},
    {"status-poe-state", 2309, KALDO_VALUE_INTEGER, 1, 1, 1},
    {"restart-poe-supply", 2310, KALDO_VALUE_NULL, 0, 1, 1},
    {"stop-poe-supply", 2311, KALDO_VALUE_INTEGER, 1, 1, 1},
    {"start-poe-supply", 2312, KALDO_VALUE_INTEGER, 1, 1, 1},
    {"status-poe-supply-total", 2313, KALDO_VALUE_INTEGER, 0, 1, 1},
    {"status-poe-supply-detail", 2314, KALDO_VALUE_INTEGER, 1, 1, 1},
    {"routebackup-backup-port", 2561, KALDO_VALUE_INTEGER, 1, 1, 1},
    {"status-routebackup-port", 2562, KALDO_VALUE_INTEGER, 1, 1, 1},
    {"airlink-enable", 4097, KALDO_VALUE_INTEGER, 12, 1, 1},
    {"airlink-mode", 4098, KALDO_VALUE_OCTETS, 12, 1, 1},
    {"airlink-channel", 4099, KALDO_VALUE_OCTETS, 12, 1, 1},
    {"airlink-bandwidth", 4100, KALDO_VALUE_INTEGER, 12, 1, 1},
    {"airlink-station", 4101, KALDO_VALUE_INTEGER, 12, 1, 1},
    {"airlink-mdm-use", 4102, KALDO_VALUE_INTEGER, 0, 1, 1},
    {"ap-revup-go", 4113, KALDO_VALUE_NULL, 0, 1, 1},
    {"ap-system-location", 4114, KALDO_VALUE_INTEGER, 0, 1, 1},
    {"ap-ip-vlan-address", 4115, KALDO_VALUE_OCTETS, 0, 1, 1},
    {"ap-vlan-register-number", 4116, KALDO_VALUE_OCTETS, 10, 1, 1},
    {"port-vlan-id-all", 4117, KALDO_VALUE_OCTETS, 1, 1, 1},
    {"vlan-port-mode-all", 4609, KALDO_VALUE_OCTETS, 1, 1, 1},
    {"vlan-port-vlan-all", 4610, KALDO_VALUE_OCTETS, 1, 1, 1},
    {"lag-type", 4865, KALDO_VALUE_INTEGER, 0, 1, 1},
    {"status-peripheral-all", 5378, KALDO_VALUE_INTEGER, 0, 1, 1},
    {"igmp-snooping-system-use", 6145, KALDO_VALUE_INTEGER, 0, 1, 1},
    {"grv6958-factory-led", 0xFF031B, KALDO_VALUE_INTEGER, 0, 1, 1},
};

// Compares the whole key, case included, with the rows from the top. A prefix match would not do,
// because some keys begin others: "vlan-port-mode" is id 1026 and "vlan-port-mode-all" is id 4609.
// For "port-speed" it returns the row with id 513, which is 0x0201, so high byte 0x02 for a port,
// with an integer value, index kind 1 and one retry for a get and for a set. The pointer leads
// into the static table, so it is not to be freed.
const StParamTableEntry *FindParamByName(const std::string &key)
{
    // The array bound is kParamTableRowCount, so that constant has to change with the number of
    // rows: too many rows do not compile, while too few leave blank ones at the end, with an empty
    // key and id 0, that this loop and the one in FindParamById would also visit.
    for (const StParamTableEntry &row : g_paramTable) {
        // The first match wins, so a repeated key would hide the later row; keys have to stay
        // unique.
        if (row.m_key == key)
            return &row;
    }
    // An unknown key ends here, so test the pointer before reading the id or the retry counts
    // through it.
    return nullptr;
}

// Does not depend on the rows being sorted, as it scans until the id matches. The ids have gaps,
// so a number between two valid ones can still fail: 270 and 272 are found, 271 gives nullptr.
const StParamTableEntry *FindParamById(int32_t id)
{
    for (const StParamTableEntry &row : g_paramTable) {
        // The whole 32-bit number must match. One id is 0xFF031B; cut to 16 bits it would be
        // 0x031B, which is 795 and matches no row.
        if (row.m_id == id)
            return &row;
    }
    return nullptr;
}
