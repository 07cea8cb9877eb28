#ifndef BULK_STATUS_RECORDS_H
#define BULK_STATUS_RECORDS_H

// Parsed answers of the extended-function (bulk) reads. A switch answers such
// a read with one flat list of elements (INTEGER, OCTET STRING or NULL, all
// SEQUENCE nesting removed); the bulk reply parsers rebuild each table's
// structure from that list into the records below. The records keep whole
// elements, so every field is an element (value, kind, length) unless its
// comment says otherwise.

#include "kaldo_codec.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <array>

// One element of an extended-function reply: the codec's element record.
using StBulkElement = StKaldoElement;

// The octets of an OCTET STRING element; a length outside the value area is
// cut to it.
inline QByteArray ElementOctets(const StBulkElement &element)
{
    return QByteArray(reinterpret_cast<const char *>(element.value.octets),
                      static_cast<int>(element.OctetCount()));
}

inline StBulkElement ElementFromOctets(const QByteArray &bytes)
{
    return StBulkElement::FromOctets(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// A pair of INTEGER elements.
struct StBulkElementPair {
    StBulkElement m_x;
    StBulkElement m_y;
};

// ---- 279 "status-kaldo-info": I head; I count n; n entries of I, I, I, O ----

struct StBulkKaldoInfoEntry {
    std::array<StBulkElement, 4> m_values;
};

struct StBulkKaldoInfo {
    StBulkElement m_head;
    QList<StBulkKaldoInfoEntry> m_entryList;
};

// ---- 1541 "mirroring-all" ----------------------------------------------------
// One ignored element; I entry count n; n entries of I number, I pair count m,
// m pairs. When the group repeats, the last one read is kept.

struct StBulkMirroringEntry {
    StBulkElement m_number;
    StBulkElement m_pairCount;
    QList<StBulkElementPair> m_pairList;
};

struct StBulkMirroringAll {
    StBulkElement m_entryCount;
    QList<StBulkMirroringEntry> m_entryList;
};

// ---- 272 "setting-info": 4 to 13 INTEGERs -----------------------------------
// Elements missing at the end are zero (INTEGER 0).

struct StBulkSettingInfo {
    static constexpr int kValueCount = 13;
    std::array<StBulkElement, kValueCount> m_values;
};

// ---- 273 "stack-info" --------------------------------------------------------
// Repeated groups: I key, I, I member count n; n members of
// I, I, I, O, O, O, I, I, I. Groups are merged by their key.

struct StBulkStackMember {
    std::array<StBulkElement, 9> m_values;
};

struct StBulkStackGroup {
    std::array<StBulkElement, 3> m_header; // key, value, member count
    QList<StBulkStackMember> m_memberList;
};

typedef QList<StBulkStackGroup> StBulkStackInfo;

// ---- 525 "status-port-all", version-2 form -----------------------------------
// Repeated groups: I key, I, I port count; per port I number, I attribute
// count; per attribute I id, I value count and that many values of any kind.
// Groups are merged by their key.
//
// Error words, one for each level that a reader must trust before it uses a
// value (every one of them reads as clear only when it is the INTEGER 0):
// - member block: the second header element (unit id, error word, port count);
// - port entry: the first value of the port's attribute 0, when it sends one
//   (no attribute 0: no error);
// - attribute: its second value, after the value itself, when it sends one
//   (a single value: no error). A counter attribute's value is its first value.

struct StBulkPortAllV2Attribute {
    StBulkElement m_id;
    QList<StBulkElement> m_valueList;
};

struct StBulkPortAllV2Port {
    StBulkElement m_number;
    QList<StBulkPortAllV2Attribute> m_attributeList;
};

struct StBulkPortAllV2Group {
    std::array<StBulkElement, 3> m_header; // key (unit id), error word, port count
    QList<StBulkPortAllV2Port> m_portList;
};

typedef QList<StBulkPortAllV2Group> StBulkPortAllV2;

// ---- 4609 "vlan-port-mode-all" -----------------------------------------------
// Repeated entries: I a, I b, c as I (a NULL is stored as INTEGER -1), I pair
// count m, m pairs.

struct StBulkVlanPortModeEntry {
    StBulkElement m_a;
    StBulkElement m_b;
    StBulkElement m_c;
    StBulkElement m_pairCount;
    QList<StBulkElementPair> m_pairList;
};

typedef QList<StBulkVlanPortModeEntry> StBulkVlanPortModeAll;

// ---- 4610 "vlan-port-vlan-all" -----------------------------------------------
// Repeated groups: I key, I, I, I, I count n; n INTEGER values. Merged by key.

struct StBulkVlanPortVlanGroup {
    std::array<StBulkElement, 5> m_header; // key, three values, value count
    QList<StBulkElement> m_valueList;
};

typedef QList<StBulkVlanPortVlanGroup> StBulkVlanPortVlanAll;

// ---- 525 "status-port-all", older form ---------------------------------------
// Repeated groups: five INTEGER header values; (fifth - 1) INTEGERs (the first
// list); (third - 1) unit records of I unit id, I count a, I count b, a values
// (list A), b values (list B). Merged by the first header value; both counts
// keep their form of "count plus one".

struct StBulkPortAllUnit {
    StBulkElement m_unitId;
    StBulkElement m_countA;
    StBulkElement m_countB;
    QList<StBulkElement> m_listA;
    QList<StBulkElement> m_listB;
};

struct StBulkPortAllGroup {
    std::array<StBulkElement, 5> m_header;
    QList<StBulkElement> m_firstList;
    QList<StBulkPortAllUnit> m_unitList;
};

typedef QList<StBulkPortAllGroup> StBulkPortAll;

// ---- 5378 "status-peripheral-all" --------------------------------------------
// Repeated blocks: I block type, I unit count n. Type 1: n units of I unit id,
// I count m, m INTEGER values. Type 2: n units of I unit id, I count m, m
// entries, each an I entry type followed, for entry type 3, by I, O, O and
// eight I (entry types 1 and 2 carry nothing more).

struct StBulkPeripheralEntry {
    StBulkElement m_type;
    QList<StBulkElement> m_fieldList; // the eleven followers of an entry of type 3
};

struct StBulkPeripheralUnit {
    StBulkElement m_unitId;
    QList<StBulkElement> m_valueList;         // block type 1
    QList<StBulkPeripheralEntry> m_entryList; // block type 2
};

struct StBulkPeripheralBlock {
    StBulkElement m_type;
    QList<StBulkPeripheralUnit> m_unitList;
};

typedef QList<StBulkPeripheralBlock> StBulkPeripheralAll;

// ---- Selectors of the extended-function reads ----------------------------------

// What a "status-peripheral-all" read asks for: two selector words and the
// peripheral ids.
struct StStatusPeripheralAllRequest {
    int32_t m_first = 0;
    int32_t m_second = 0;
    QList<int32_t> m_idList;
};

// What a version-2 "status-port-all" read asks for: six words (the two
// header words 2 and 4, then four request words; the third and fourth travel
// as NULL when 0) and the attribute ids.
struct StStatusPortAllV2Request {
    std::array<int32_t, 6> m_words{{0, 0, 0, 0, 0, 0}};
    QList<int32_t> m_attributeIdList;
};

#endif // BULK_STATUS_RECORDS_H
