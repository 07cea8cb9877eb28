#ifndef BULK_STATUS_PARSERS_H
#define BULK_STATUS_PARSERS_H

// Parsers of the extended-function (bulk) replies. Each one walks the reply's
// flat element list by the fixed grammar of its function id and fills the
// caller's record or list (bulk_status_records.h).
//
// Common to every parser:
// - a reply status other than 0 gives -1;
// - every element must have the kind the grammar names; a count element is
//   read as a signed 64-bit number and 0 or less means an empty list;
// - a kind mismatch, or the list ending inside a record, gives -1; groups
//   merged into the caller's list before that stay there; the list ending
//   exactly at a group or entry boundary ends the parse with 0;
// - the reply's element array is released (free) in every case and its
//   pointer cleared, so the caller never frees it again.
//
// Tables that a switch sends in several parts accumulate across calls: the
// groups carrying a key are merged into the caller's list by that key.

#include "bulk_status_records.h"
#include "kaldo_codec.h"

// 279 status-kaldo-info: I head; I count n; n entries of I, I, I, O.
int ParseStatusKaldoInfo(StExtFuncReply &reply, StBulkKaldoInfo &out);
// 1541 mirroring-all: one ignored element; I entry count n; n entries of
// I number, I pair count m, m pairs. The last complete group read is kept.
int ParseMirroringAll(StExtFuncReply &reply, StBulkMirroringAll &out);
// 272 setting-info: 4 to 13 INTEGERs; missing ones are zero; bit 0x10 of the
// thirteenth is cleared.
int ParseSettingInfo(StExtFuncReply &reply, StBulkSettingInfo &out);
// 273 stack-info, merged by key.
int ParseStackInfo(StExtFuncReply &reply, StBulkStackInfo &list);
// 525 status-port-all, older form, merged by the first header value.
int ParseStatusPortAll(StExtFuncReply &reply, StBulkPortAll &list);
// 525 status-port-all, version-2 form, merged by key.
int ParseStatusPortAllV2(StExtFuncReply &reply, StBulkPortAllV2 &list);
// 5378 status-peripheral-all: blocks are appended.
int ParseStatusPeripheralAll(StExtFuncReply &reply, StBulkPeripheralAll &list);
// 4609 vlan-port-mode-all: entries are appended; a NULL third element is
// stored as INTEGER -1.
int ParseVlanPortModeAll(StExtFuncReply &reply, StBulkVlanPortModeAll &list);
// 4610 vlan-port-vlan-all, merged by key.
int ParseVlanPortVlanAll(StExtFuncReply &reply, StBulkVlanPortVlanAll &list);

// Merge helpers: when list holds a group whose key element has the same
// 64-bit value, the group's items are appended there and its count element
// grows by their number; otherwise the group is appended.
void MergeStackInfoRecord(StBulkStackInfo &list, const StBulkStackGroup &group);
// Both lists of an older-form group are merged: the fifth header value grows
// by the first-list values appended, the third by the unit records appended.
void MergeStatusPortAllRecord(StBulkPortAll &list, const StBulkPortAllGroup &group);
void MergeStatusPortAllV2Record(StBulkPortAllV2 &list, const StBulkPortAllV2Group &group);
void MergeVlanPortVlanAllRecord(StBulkVlanPortVlanAll &list, const StBulkVlanPortVlanGroup &group);

#endif // BULK_STATUS_PARSERS_H
