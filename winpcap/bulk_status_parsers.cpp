/*
 * Turns the flat element lists of bulk replies into nested records by recursive descent without
 * backtracking. Each parser creates a CElementReader, which takes over the reply's array, then
 * pulls elements in grammar order: a count read first decides how many items follow. A group is
 * built in a local record and reaches the caller's list only once it is complete, so a failure
 * never leaves half a group there. Groups with a key go through a Merge function, which joins them
 * to a group already in the list, whether that came from this reply or an earlier call.
 */
#include "bulk_status_parsers.h"

#include "tzn_standard_c_lib.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr int kOk = 0;
constexpr int kFail = -1;
constexpr int32_t kAnyKind = -1;

// Takes ownership of the reply's element array for the parse and releases it
// whatever the outcome.
class CElementReader
{
public:
    // A null array or a count of zero or less gives a length of 0, so AtEnd is true at once and no
    // element is ever read through the pointer.
    explicit CElementReader(StExtFuncReply &reply)
        : m_reply(reply),
          m_elements(reply.elements),
          m_count(reply.elements && reply.elementCount > 0 ? reply.elementCount : 0)
    {
    }
    // Runs on each return path of a parser, early failures included. The array must come from
    // malloc, as it goes to std::free; clearing the pointer and count in the caller's reply keeps
    // a later free there harmless.
    ~CElementReader()
    {
        std::free(m_reply.elements);
        m_reply.elements = nullptr;
        m_reply.elementCount = 0;
    }
    // A copy would share the array, and whichever reader was destroyed first would release it
    // while the other still pointed into it.
    CElementReader(const CElementReader &) = delete;
    CElementReader &operator=(const CElementReader &) = delete;

    // The parsers test this between groups, where the end is a normal finish. Inside a group the
    // end shows up as a failed Take instead.
    bool AtEnd() const { return m_position >= m_count; }

    // The next element when it has the given kind (kAnyKind: any); false at
    // the end of the list or on a kind mismatch (nothing is consumed then).
    bool Take(int32_t kind, StKaldoElement &out)
    {
        if (AtEnd())
            return false;
        const StKaldoElement &e = m_elements[m_position];
        // The position has not moved yet, so a caller may try another kind on the same element.
        // ParseVlanPortModeAll relies on this for its optional NULL.
        if (kind != kAnyKind && e.valueKind != kind)
            return false;
        out = e;
        ++m_position;
        return true;
    }
    bool TakeInteger(StKaldoElement &out) { return Take(KALDO_VALUE_INTEGER, out); }
    // A count element: its value, 0 when negative.
    bool TakeCount(StKaldoElement &out, int64_t &count)
    {
        // The element keeps the number as sent while count is the clamped loop bound: an element
        // of -3 stays -3 in out, and count becomes 0.
        if (!TakeInteger(out))
            return false;
        count = out.Integer() > 0 ? out.Integer() : 0;
        return true;
    }
    bool TakeIntegers(int64_t count, QList<StKaldoElement> &out)
    {
        // Nothing is reserved from count, which comes from the reply. Each round consumes one
        // element, so a count far larger than the list stops with false when the elements run out.
        for (int64_t i = 0; i < count; ++i) {
            StKaldoElement e;
            if (!TakeInteger(e))
                return false;
            out.append(e);
        }
        return true;
    }

private:
    StExtFuncReply &m_reply;
    const StKaldoElement *m_elements;
    int32_t m_count;
    int32_t m_position = 0;
};

// The reader takes the array in every case; a nonzero status fails.
#define BULK_PARSE_BEGIN(reader, reply)                                                        \
    CElementReader reader(reply);                                                              \
    if ((reply).status != 0)                                                                   \
        return kFail

// Logs and returns the failure code, so a parser can do both in one return statement. The line
// passed in is that of the failing check, which tells from the log which step of the grammar was
// refused.
int FailFormat(const char *function, int line)
{
    OutputDebugLog(QStringLiteral("%1:L%2:element list does not match the reply's grammar")
                       .arg(QString::fromLatin1(function))
                       .arg(line));
    return kFail;
}

bool TakePair(CElementReader &r, StBulkElementPair &pair)
{
    return r.TakeInteger(pair.m_x) && r.TakeInteger(pair.m_y);
}

bool TakePairs(CElementReader &r, int64_t count, QList<StBulkElementPair> &out)
{
    for (int64_t i = 0; i < count; ++i) {
        StBulkElementPair pair;
        if (!TakePair(r, pair))
            return false;
        out.append(pair);
    }
    return true;
}

// A merged count grows by what was appended; the switch's own figure may be
// anything, so the sum stops at the ends of the 64-bit range.
void AddToCount(StKaldoElement &countElement, int64_t added)
{
    const int64_t count = countElement.Integer();
    int64_t sum = 0;
    // The builtin reports overflow through its result, whereas a plain signed addition that
    // overflows is undefined behaviour. A count of 2 with three items appended becomes 5.
    if (__builtin_add_overflow(count, added, &sum))
        sum = added > 0 ? INT64_MAX : INT64_MIN;
    countElement = StKaldoElement::FromInteger(sum);
}

// A count that travels as "count plus one": 1 or less (INT64_MIN included)
// means none.
int64_t CountPlusOne(const StKaldoElement &countElement)
{
    const int64_t value = countElement.Integer();
    // Testing before subtracting keeps INT64_MIN - 1 from ever being computed. A value of 4 means
    // three items; 1, 0 and negatives give 0.
    return value > 1 ? value - 1 : 0;
}

// ---- status-port-all, version-2 form: one value, one attribute, one port ----

bool ParseStatusPortAllV2Value(CElementReader &r, QList<StKaldoElement> &values)
{
    StKaldoElement value;
    if (!r.Take(kAnyKind, value))
        return false;
    values.append(value);
    return true;
}

// The three V2 helpers nest as port, attribute, value and report failure by false alone, without
// logging; ParseStatusPortAllV2 logs once for the whole chain. On false the output record may be
// partly filled, and the caller drops it.
bool ParseStatusPortAllV2Attribute(CElementReader &r, StBulkPortAllV2Attribute &attribute)
{
    StKaldoElement countElement;
    int64_t count = 0;
    if (!r.TakeInteger(attribute.m_id) || !r.TakeCount(countElement, count))
        return false;
    // Values may be of any kind, so here only the end of the list can fail. A wrong count
    // therefore goes unnoticed until a later step expects an INTEGER.
    for (int64_t i = 0; i < count; ++i)
        if (!ParseStatusPortAllV2Value(r, attribute.m_valueList))
            return false;
    return true;
}

bool ParseStatusPortAllV2Port(CElementReader &r, StBulkPortAllV2Port &port)
{
    StKaldoElement countElement;
    int64_t count = 0;
    if (!r.TakeInteger(port.m_number) || !r.TakeCount(countElement, count))
        return false;
    // The attribute is declared inside the loop so that each round starts with an empty value
    // list; the helper appends and does not clear.
    for (int64_t i = 0; i < count; ++i) {
        StBulkPortAllV2Attribute attribute;
        if (!ParseStatusPortAllV2Attribute(r, attribute))
            return false;
        port.m_attributeList.append(attribute);
    }
    return true;
}

} // namespace

// ---- Merge helpers -----------------------------------------------------------

void MergeStackInfoRecord(StBulkStackInfo &list, const StBulkStackGroup &group)
{
    // The loop variable must be a reference, since the match is extended in place. Only the member
    // list and the count change; the second header value stays as the first group brought it.
    for (StBulkStackGroup &existing : list) {
        if (existing.m_header[0].Integer() == group.m_header[0].Integer()) {
            existing.m_memberList.append(group.m_memberList);
            AddToCount(existing.m_header[2], group.m_memberList.size());
            return;
        }
    }
    list.append(group);
}

void MergeStatusPortAllRecord(StBulkPortAll &list, const StBulkPortAllGroup &group)
{
    for (StBulkPortAllGroup &existing : list) {
        if (existing.m_header[0].Integer() == group.m_header[0].Integer()) {
            existing.m_firstList.append(group.m_firstList);
            // The header counts one more than the items, and adding just the number appended keeps
            // that form: a header of 3 (two items) plus four appended gives 7, which reads back as
            // six.
            AddToCount(existing.m_header[4], group.m_firstList.size());
            existing.m_unitList.append(group.m_unitList);
            AddToCount(existing.m_header[2], group.m_unitList.size());
            return;
        }
    }
    list.append(group);
}

void MergeStatusPortAllV2Record(StBulkPortAllV2 &list, const StBulkPortAllV2Group &group)
{
    for (StBulkPortAllV2Group &existing : list) {
        // Integer() compares the numeric key alone. After a match the search stops, so parts with
        // one key keep collecting in the first group that holds it, in order of arrival.
        if (existing.m_header[0].Integer() == group.m_header[0].Integer()) {
            existing.m_portList.append(group.m_portList);
            AddToCount(existing.m_header[2], group.m_portList.size());
            return;
        }
    }
    list.append(group);
}

void MergeVlanPortVlanAllRecord(StBulkVlanPortVlanAll &list, const StBulkVlanPortVlanGroup &group)
{
    for (StBulkVlanPortVlanGroup &existing : list) {
        if (existing.m_header[0].Integer() == group.m_header[0].Integer()) {
            // Values are appended without a check for duplicates, so parsing the same part twice
            // into one list stores its values twice.
            existing.m_valueList.append(group.m_valueList);
            AddToCount(existing.m_header[4], group.m_valueList.size());
            return;
        }
    }
    list.append(group);
}

// ---- Parsers -----------------------------------------------------------------

int ParseStatusKaldoInfo(StExtFuncReply &reply, StBulkKaldoInfo &out)
{
    BULK_PARSE_BEGIN(r, reply);
    // An empty reply counts as success and leaves out untouched, so the caller's earlier contents
    // remain.
    if (r.AtEnd())
        return kOk;
    StBulkKaldoInfo info;
    StKaldoElement countElement;
    int64_t count = 0;
    if (!r.TakeInteger(info.m_head) || !r.TakeCount(countElement, count))
        return FailFormat(__func__, __LINE__);
    for (int64_t i = 0; i < count; ++i) {
        StBulkKaldoInfoEntry entry;
        if (!r.TakeInteger(entry.m_values[0]) || !r.TakeInteger(entry.m_values[1])
            || !r.TakeInteger(entry.m_values[2]) || !r.Take(KALDO_VALUE_OCTETS, entry.m_values[3]))
            return FailFormat(__func__, __LINE__);
        info.m_entryList.append(entry);
    }
    // Assigned only after the last entry was read, so a failure leaves out as it was. Elements
    // after the n entries are not looked at.
    out = info;
    return kOk;
}

int ParseMirroringAll(StExtFuncReply &reply, StBulkMirroringAll &out)
{
    BULK_PARSE_BEGIN(r, reply);
    while (!r.AtEnd()) {
        StKaldoElement ignored;
        StBulkMirroringAll group;
        int64_t count = 0;
        // The first element is consumed whatever its kind and then dropped; it still has to be
        // taken, or the entry count would be read from the wrong place.
        if (!r.Take(kAnyKind, ignored) || !r.TakeCount(group.m_entryCount, count))
            return FailFormat(__func__, __LINE__);
        for (int64_t i = 0; i < count; ++i) {
            StBulkMirroringEntry entry;
            int64_t pairs = 0;
            if (!r.TakeInteger(entry.m_number) || !r.TakeCount(entry.m_pairCount, pairs)
                || !TakePairs(r, pairs, entry.m_pairList))
                return FailFormat(__func__, __LINE__);
            group.m_entryList.append(entry);
        }
        // Each complete group replaces the one before. If a later group fails, out already holds
        // the last good one although the result is -1.
        out = group;
    }
    return kOk;
}

int ParseSettingInfo(StExtFuncReply &reply, StBulkSettingInfo &out)
{
    constexpr int kMinimum = 4;
    BULK_PARSE_BEGIN(r, reply);
    StBulkSettingInfo info; // elements not sent stay INTEGER 0
    int read = 0;
    // Stops at the array's size as well as at the end of the list, so a longer reply cannot write
    // past m_values.
    while (!r.AtEnd() && read < StBulkSettingInfo::kValueCount) {
        if (!r.TakeInteger(info.m_values[static_cast<size_t>(read)]))
            return FailFormat(__func__, __LINE__);
        ++read;
    }
    if (read < kMinimum)
        return FailFormat(__func__, __LINE__);
    // Surplus elements are logged but do not fail the parse; the first thirteen are used.
    if (!r.AtEnd())
        OutputDebugLog(QStringLiteral("Different format for setting-info"));
    StKaldoElement &last = info.m_values[StBulkSettingInfo::kValueCount - 1];
    // The mask is widened to 64 bits so that the upper bits of the value survive: 0x13 becomes
    // 0x03. With fewer than thirteen elements sent, the value is 0 and stays 0.
    last = StKaldoElement::FromInteger(last.Integer() & ~static_cast<int64_t>(0x10));
    out = info;
    return kOk;
}

int ParseStackInfo(StExtFuncReply &reply, StBulkStackInfo &list)
{
    // Indexed in step with m_values, so the table must have as many entries as StBulkStackMember
    // has values, and in the order in which they arrive.
    static const int32_t kMemberKinds[9] = {KALDO_VALUE_INTEGER, KALDO_VALUE_INTEGER, KALDO_VALUE_INTEGER,
                                            KALDO_VALUE_OCTETS,  KALDO_VALUE_OCTETS,  KALDO_VALUE_OCTETS,
                                            KALDO_VALUE_INTEGER, KALDO_VALUE_INTEGER, KALDO_VALUE_INTEGER};
    BULK_PARSE_BEGIN(r, reply);
    while (!r.AtEnd()) {
        StBulkStackGroup group;
        int64_t count = 0;
        if (!r.TakeInteger(group.m_header[0]) || !r.TakeInteger(group.m_header[1])
            || !r.TakeCount(group.m_header[2], count))
            return FailFormat(__func__, __LINE__);
        for (int64_t i = 0; i < count; ++i) {
            StBulkStackMember member;
            for (size_t k = 0; k < member.m_values.size(); ++k)
                if (!r.Take(kMemberKinds[k], member.m_values[k]))
                    return FailFormat(__func__, __LINE__);
            group.m_memberList.append(member);
        }
        // Reached only with all n members read. Groups merged in earlier rounds stay in the
        // caller's list if a later one fails.
        MergeStackInfoRecord(list, group);
    }
    return kOk;
}

int ParseStatusPortAll(StExtFuncReply &reply, StBulkPortAll &list)
{
    BULK_PARSE_BEGIN(r, reply);
    while (!r.AtEnd()) {
        StBulkPortAllGroup group;
        // All five header values come before either list, so both counts are known here, though
        // the fifth is used before the third.
        for (StKaldoElement &header : group.m_header)
            if (!r.TakeInteger(header))
                return FailFormat(__func__, __LINE__);
        // Both counts travel as "count plus one".
        if (!r.TakeIntegers(CountPlusOne(group.m_header[4]), group.m_firstList))
            return FailFormat(__func__, __LINE__);
        const int64_t units = CountPlusOne(group.m_header[2]);
        for (int64_t i = 0; i < units; ++i) {
            StBulkPortAllUnit unit;
            int64_t a = 0;
            int64_t b = 0;
            // The && chain runs left to right and so fixes the reading order: both counts come
            // before either list. With a = 2 and b = 1 the elements are unit id, 2, 1, two values
            // for list A, one for list B.
            if (!r.TakeInteger(unit.m_unitId) || !r.TakeCount(unit.m_countA, a) || !r.TakeCount(unit.m_countB, b)
                || !r.TakeIntegers(a, unit.m_listA) || !r.TakeIntegers(b, unit.m_listB))
                return FailFormat(__func__, __LINE__);
            group.m_unitList.append(unit);
        }
        MergeStatusPortAllRecord(list, group);
    }
    return kOk;
}

int ParseStatusPortAllV2(StExtFuncReply &reply, StBulkPortAllV2 &list)
{
    BULK_PARSE_BEGIN(r, reply);
    while (!r.AtEnd()) {
        StBulkPortAllV2Group group;
        int64_t count = 0;
        if (!r.TakeInteger(group.m_header[0]) || !r.TakeInteger(group.m_header[1])
            || !r.TakeCount(group.m_header[2], count))
            return FailFormat(__func__, __LINE__);
        for (int64_t i = 0; i < count; ++i) {
            StBulkPortAllV2Port port;
            // One log line covers a mismatch at any depth of the port, so the logged line does not
            // tell which attribute or value was at fault.
            if (!ParseStatusPortAllV2Port(r, port))
                return FailFormat(__func__, __LINE__);
            group.m_portList.append(port);
        }
        MergeStatusPortAllV2Record(list, group);
    }
    return kOk;
}

int ParseStatusPeripheralAll(StExtFuncReply &reply, StBulkPeripheralAll &list)
{
    constexpr int kModuleFollowers = 11; // I, O, O and eight I
    BULK_PARSE_BEGIN(r, reply);
    while (!r.AtEnd()) {
        StBulkPeripheralBlock block;
        StKaldoElement countElement;
        int64_t units = 0;
        if (!r.TakeInteger(block.m_type) || !r.TakeCount(countElement, units))
            return FailFormat(__func__, __LINE__);
        const int64_t type = block.m_type.Integer();
        // The type decides how the units are laid out, and the list carries no block length, so a
        // block of another type cannot be skipped and ends the parse.
        if (type != 1 && type != 2)
            return FailFormat(__func__, __LINE__);
        for (int64_t i = 0; i < units; ++i) {
            StBulkPeripheralUnit unit;
            StKaldoElement mElement;
            int64_t m = 0;
            if (!r.TakeInteger(unit.m_unitId) || !r.TakeCount(mElement, m))
                return FailFormat(__func__, __LINE__);
            // The same count m means plain INTEGERs in a type 1 block and whole entries in a type
            // 2 block. It is not stored; the length of the filled list takes its place.
            if (type == 1) {
                if (!r.TakeIntegers(m, unit.m_valueList))
                    return FailFormat(__func__, __LINE__);
            } else {
                for (int64_t j = 0; j < m; ++j) {
                    StBulkPeripheralEntry entry;
                    if (!r.TakeInteger(entry.m_type))
                        return FailFormat(__func__, __LINE__);
                    const int64_t entryType = entry.m_type.Integer();
                    if (entryType == 3) {
                        for (int k = 0; k < kModuleFollowers; ++k) {
                            StKaldoElement field;
                            // Followers 1 and 2, counted from 0, are the two octet strings;
                            // follower 0 and followers 3 to 10 are INTEGERs, eleven in total.
                            const int32_t kind = (k == 1 || k == 2) ? KALDO_VALUE_OCTETS : KALDO_VALUE_INTEGER;
                            if (!r.Take(kind, field))
                                return FailFormat(__func__, __LINE__);
                            entry.m_fieldList.append(field);
                        }
                    } else if (entryType != 1 && entryType != 2) {
                        return FailFormat(__func__, __LINE__);
                    }
                    unit.m_entryList.append(entry);
                }
            }
            block.m_unitList.append(unit);
        }
        // Blocks have no key to merge by: two blocks of the same type stay separate, and repeated
        // calls keep adding to the list.
        list.append(block);
    }
    return kOk;
}

int ParseVlanPortModeAll(StExtFuncReply &reply, StBulkVlanPortModeAll &list)
{
    BULK_PARSE_BEGIN(r, reply);
    while (!r.AtEnd()) {
        StBulkVlanPortModeEntry entry;
        int64_t pairs = 0;
        if (!r.TakeInteger(entry.m_a) || !r.TakeInteger(entry.m_b))
            return FailFormat(__func__, __LINE__);
        StKaldoElement nullElement;
        // A failed try for NULL consumes nothing, so the INTEGER try below sees the same element.
        // A sent INTEGER -1 and a NULL look alike afterwards.
        if (r.Take(KALDO_VALUE_NULL, nullElement))
            entry.m_c = StKaldoElement::FromInteger(-1);
        else if (!r.TakeInteger(entry.m_c))
            return FailFormat(__func__, __LINE__);
        if (!r.TakeCount(entry.m_pairCount, pairs) || !TakePairs(r, pairs, entry.m_pairList))
            return FailFormat(__func__, __LINE__);
        list.append(entry);
    }
    return kOk;
}

int ParseVlanPortVlanAll(StExtFuncReply &reply, StBulkVlanPortVlanAll &list)
{
    BULK_PARSE_BEGIN(r, reply);
    while (!r.AtEnd()) {
        StBulkVlanPortVlanGroup group;
        // The fifth header value is left out of this loop because it is the count and goes through
        // TakeCount, which also yields the clamped loop bound.
        for (size_t k = 0; k < 4; ++k)
            if (!r.TakeInteger(group.m_header[k]))
                return FailFormat(__func__, __LINE__);
        int64_t count = 0;
        if (!r.TakeCount(group.m_header[4], count) || !r.TakeIntegers(count, group.m_valueList))
            return FailFormat(__func__, __LINE__);
        MergeVlanPortVlanAllRecord(list, group);
    }
    return kOk;
}
