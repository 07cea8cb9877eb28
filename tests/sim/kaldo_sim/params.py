"""The parameters the manager can request by key: id, value kind and index
kind. The simulator uses it to accept parameters by key in scenarios and to
check that each request carries the value and index shape of its parameter."""

VALUE_INT, VALUE_OCTETS, VALUE_NONE = 0, 1, 2

# (id, key, value kind, index kind). The fan speed, SFP receive level and
# combo-port status are asked per fan or port, the management address per
# entry: their requests carry that one integer whatever the manager's own
# table says.
ROWS = (
    (257, "boot-rom-version", 1, 0),
    (258, "firmware-revision", 1, 0),
    (259, "serial-number", 1, 0),
    (260, "model-name", 1, 0),
    (261, "system-macaddress", 1, 0),
    (262, "system-name", 1, 0),
    (263, "energy-saving", 0, 0),
    (264, "led-brightness", 0, 0),
    (265, "status-led-mode", 0, 0),
    (266, "status-fan", 0, 0),
    (267, "restart", 2, 0),
    (268, "system-uptime", 0, 0),
    (269, "power-supply", 0, 0),
    (270, "status-fan-rpm", 0, 11),
    (272, "setting-info", 0, 0),
    (273, "stack-info", 0, 0),
    (274, "flow-control-system-use", 0, 0),
    (275, "cold-start", 2, 0),
    (279, "status-kaldo-info", 2, 0),
    (513, "port-speed", 0, 1),
    (514, "port-use", 0, 1),
    (515, "port-auto-crossover", 0, 1),
    (516, "port-speed-downshift", 0, 1),
    (517, "port-flow-control", 0, 1),
    (518, "status-port-speed", 0, 1),
    (519, "port-blocking-control-packet", 0, 1),
    (520, "port-blocking-data-packet", 0, 1),
    (521, "port-eee", 0, 1),
    (522, "status-port-eee", 0, 1),
    (523, "status-port-sfp-rx-power", 0, 1),
    (524, "status-combo-port", 0, 1),
    (525, "status-port-all", 0, 0),
    (769, "macaddress-aging", 0, 0),
    (770, "macaddress-aging-timer", 0, 0),
    (771, "status-macaddress-addr", 0, 2),
    (772, "status-macaddress-port", 1, 1),
    (773, "clear-macaddress-table", 2, 0),
    (1025, "vlan-id", 0, 4),
    (1026, "vlan-port-mode", 0, 1),
    (1027, "vlan-access", 0, 1),
    (1028, "vlan-trunk", 0, 8),
    (1029, "vlan-multiple-use", 0, 0),
    (1030, "vlan-multiple", 0, 6),
    (1281, "qos-dscp-remark-type", 0, 1),
    (1282, "qos-dscp-remark-class", 0, 1),
    (1283, "qos-speed-unit", 0, 0),
    (1284, "qos-policing-use", 0, 1),
    (1285, "qos-policing-speed", 0, 1),
    (1286, "qos-shaping-use", 0, 1),
    (1287, "qos-shaping-speed", 0, 1),
    (1291, "qos-system-use", 0, 1),
    (1537, "mirroring-use", 0, 0),
    (1538, "mirroring-dest", 0, 0),
    (1539, "mirroring-src-rx", 0, 1),
    (1540, "mirroring-src-tx", 0, 1),
    (1541, "mirroring-all", 0, 1),
    (1793, "counter-frame-rx-type", 0, 7),
    (1794, "counter-frame-tx-type", 0, 7),
    (1795, "status-counter-frame-rx", 0, 7),
    (1796, "status-counter-frame-tx", 0, 7),
    (1797, "status-counter-octet-rx", 0, 1),
    (1798, "status-counter-octet-tx", 0, 1),
    (1799, "clear-counter", 2, 0),
    (2049, "loopdetect-count", 0, 0),
    (2050, "loopdetect-time", 0, 0),
    (2051, "loopdetect-linkdown", 0, 0),
    (2052, "loopdetect-recovery-timer", 0, 0),
    (2053, "loopdetect-port-use", 0, 1),
    (2054, "status-loopdetect-port", 0, 1),
    (2055, "status-loopdetect-recovery-timer", 0, 1),
    (2056, "reset-loopdetect", 2, 0),
    (2057, "loopdetect-use-control-packet", 0, 0),
    (2058, "loopdetect-system-use", 0, 0),
    (2305, "poe-class", 0, 1),
    (2306, "status-poe-supply", 0, 1),
    (2307, "status-poe-detect-class", 0, 1),
    (2308, "status-poe-temperature", 0, 0),
    (2309, "status-poe-state", 0, 1),
    (2310, "restart-poe-supply", 2, 0),
    (2311, "stop-poe-supply", 0, 1),
    (2312, "start-poe-supply", 0, 1),
    (2313, "status-poe-supply-total", 0, 0),
    (2314, "status-poe-supply-detail", 0, 1),
    (2561, "routebackup-backup-port", 0, 1),
    (2562, "status-routebackup-port", 0, 1),
    (4097, "airlink-enable", 0, 12),
    (4098, "airlink-mode", 1, 12),
    (4099, "airlink-channel", 1, 12),
    (4100, "airlink-bandwidth", 0, 12),
    (4101, "airlink-station", 0, 12),
    (4102, "airlink-mdm-use", 0, 0),
    (4113, "ap-revup-go", 2, 0),
    (4114, "ap-system-location", 0, 0),
    (4115, "ap-ip-vlan-address", 1, 9),
    (4116, "ap-vlan-register-number", 1, 10),
    (4117, "port-vlan-id-all", 1, 1),
    (4609, "vlan-port-mode-all", 1, 1),
    (4610, "vlan-port-vlan-all", 1, 1),
    (4865, "lag-type", 0, 0),
    (5378, "status-peripheral-all", 0, 0),
    (6145, "igmp-snooping-system-use", 0, 0),
    (0xFF031B, "grv6958-factory-led", 0, 0),
)

# Ids that models know but that have no key.
KEYLESS_IDS = frozenset([277, 278, 1288, 1289, 1290, 1292, 4353, 4354, 4611, 4866, 4867, 4868])

BY_ID = {row[0]: row for row in ROWS}
BY_KEY = {row[1]: row for row in ROWS}

# Index kinds whose index is two INTEGERs, and the one whose index is a MAC.
TWO_INTEGER_INDEX = frozenset([5, 6, 7, 8, 10])
MAC_INDEX = 2
MAX_INDEX_KIND = 12


def resolve(name_or_id):
    """Parameter id of a key, a numeric id, or a numeric text; ValueError if unknown."""
    if isinstance(name_or_id, bool):
        raise ValueError("not a parameter: %r" % (name_or_id,))
    if isinstance(name_or_id, int):
        if name_or_id <= 0:
            raise ValueError("parameter id %d out of range" % name_or_id)
        return name_or_id
    text = str(name_or_id).strip()
    if text in BY_KEY:
        return BY_KEY[text][0]
    try:
        value = int(text, 0)
    except ValueError:
        raise ValueError("unknown parameter key %r" % text) from None
    if value <= 0:
        raise ValueError("parameter id %d out of range" % value)
    return value


def key_of(param_id):
    row = BY_ID.get(param_id)
    return row[1] if row else None


def index_shape(index_kind):
    """The index elements a request of this index kind carries: a tuple of
    'int' and 'mac' entries."""
    if index_kind == 0:
        return ()
    if index_kind == MAC_INDEX:
        return ("mac",)
    if index_kind in TWO_INTEGER_INDEX:
        return ("int", "int")
    return ("int",)
