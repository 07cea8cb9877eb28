/*
 * Turns message records into tagged byte strings in the style of ASN.1 BER, and back. Encoding
 * writes an outer SEQUENCE with kind, sequence number and two MAC addresses, then a body whose
 * identifier carries the subtype; decoding walks the same layout and picks the body reader by kind
 * and subtype. Both directions move a cursor and a count of remaining bytes together through small
 * element routines, and the first failing step ends the whole call. Bulk transfers also share a
 * process-wide state under a mutex: encoding a start request sets the mode, encoding a data
 * request empties the fragment slots, and decoding data replies fills them.
 */
#include "kaldo_codec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Success has to be zero, because TRY returns on any other value. ReadValue adds a result of its
// own, 1, for "no value here", which must not leave the file as a result code.
constexpr int kOk = 0;
constexpr int kFail = -1;    // not decodable, unknown message, or out of room
constexpr int kInvalid = 2;  // a field of the record is out of range

// Identifiers are compared as whole bytes, so an OCTET STRING in its constructed form (0x24) is
// not taken for 0x04.
constexpr uint8_t kTagInteger = 0x02;
constexpr uint8_t kTagOctetString = 0x04;
constexpr uint8_t kTagNull = 0x05;
constexpr uint8_t kTagSequence = 0x30;
// The subtype is added to this base, so subtype 8 goes out as 0x68 and comes back by masking with
// 0x1F.
constexpr uint8_t kTagBodyBase = 0x60; // APPLICATION, constructed
constexpr uint8_t kClassConstructedMask = 0xE0;
constexpr uint8_t kTagNumberMask = 0x1F;

// Function ids whose requests carry function data.
enum : int32_t {
    // The ids fit in 16 bits, so WriteId sends them as two bytes: 272 goes out as 01 10. A new id
    // must also be added to the switches of WriteFunctionData, or its request goes out without
    // function data.
    kFuncSettingInfo = 272,
    kFuncStackInfo = 273,
    kFuncFlowControlSystemUse = 274,
    kFuncStatusKaldoInfo = 279,
    kFuncStatusPortAll = 525,
    kFuncQosSystemUse = 1291,
    kFuncMirroringAll = 1541,
    kFuncLoopdetectSystemUse = 2058,
    kFuncVlanPortModeAll = 4609,
    kFuncVlanPortVlanAll = 4610,
    kFuncStatusPeripheralAll = 5378,
    kFuncIgmpSnoopingSystemUse = 6145
};

// Index kinds of the status-port-all request.
constexpr int32_t kIndexKindPortPair = 13;
constexpr int32_t kIndexKindPortAttributes = 14;

// ---- Process-wide bulk transfer state ----------------------------------------
// Written by the encoder (caller threads) and the decoder (receive thread).
struct BulkState {
    // Guards every other field of this struct; pdu_encode and ReadBulkDataReply hold it for as
    // long as they touch them.
    std::mutex lock;
    // Mode of the last bulk start request that was encoded in full; it stays in force until the
    // next one.
    int32_t mode = 0;
    // Slot that the next reply goes into. It stays below KALDO_FRAGMENT_SLOTS because it is
    // advanced modulo that count.
    int slotCounter = 0;
    uint8_t slots[KALDO_FRAGMENT_SLOTS][KALDO_BULK_DATA_SIZE] = {};
    int32_t slotWords[KALDO_FRAGMENT_SLOTS] = {};
};

BulkState &Bulk()
{
    // A function-local static is built on first use, and C++ makes that safe when the encoder and
    // decoder threads arrive together. There is one state for the process, not one per switch.
    static BulkState state;
    return state;
}

int32_t Low32(int64_t value)
{
    // The detour through unsigned types drops the upper half without depending on how a signed
    // value is narrowed: 4294967295 becomes -1.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// ---- Writing -------------------------------------------------------------------

struct Writer {
    // Points into the caller's buffer. The two fields must change together, since the element
    // writers trust the count for their room checks.
    uint8_t *cursor;
    size_t remaining;
};

int WriteInteger(Writer &w, int64_t value)
{
    // A 32-bit argument is sign-extended on the way in, so -1 reaches the encoder as 64 one bits
    // and takes nine content bytes; ReadInt32 turns them back into -1.
    return CKaldoCodec::ber_encode_integer(&w.cursor, &w.remaining, value);
}

int WriteOctets(Writer &w, const uint8_t *data, size_t length)
{
    return CKaldoCodec::ber_encode_octet_string(&w.cursor, &w.remaining, data, length);
}

int WriteNull(Writer &w)
{
    return CKaldoCodec::ber_encode_null(&w.cursor, &w.remaining);
}

// A constructed element: identifier and a three-byte length filled in by End.
struct Constructed {
    // Both pointers refer to the output buffer itself, so that buffer must stay where it is
    // between Begin and End.
    uint8_t *lengthAt = nullptr;
    uint8_t *contentAt = nullptr;
};

int BeginConstructed(Writer &w, uint8_t identifier, Constructed &element)
{
    // Four bytes are the identifier, the 0x82 marker and two length bytes. The content size is not
    // known yet, and a length of fixed width can be filled in later without moving the content.
    if (w.remaining < 4)
        return kFail;
    w.cursor[0] = identifier;
    w.cursor[1] = 0x82;
    w.cursor[2] = 0;
    w.cursor[3] = 0;
    element.lengthAt = w.cursor + 2;
    w.cursor += 4;
    w.remaining -= 4;
    element.contentAt = w.cursor;
    return kOk;
}

int EndConstructed(const Writer &w, const Constructed &element)
{
    // The length is whatever was written since Begin, so End must be called right after the last
    // content element and before any sibling is started. A content of 300 bytes gives 01 2C.
    const size_t length = static_cast<size_t>(w.cursor - element.contentAt);
    // The header reserved two length bytes, which hold at most 65535.
    if (length > 0xFFFF)
        return kFail;
    element.lengthAt[0] = static_cast<uint8_t>(length >> 8);
    element.lengthAt[1] = static_cast<uint8_t>(length & 0xFF);
    return kOk;
}

// Parameter and function ids: 2, 3 or 4 big-endian bytes by magnitude.
int WriteId(Writer &w, int32_t id)
{
    // Taken as unsigned, a negative id counts as a large one and gets four bytes.
    const uint32_t value = static_cast<uint32_t>(id);
    const size_t size = value <= 0xFFFFu ? 2 : (value <= 0xFFFFFFu ? 3 : 4);
    uint8_t bytes[4];
    // Most significant byte first: 0x012345 has size 3, so the shifts are 16, 8 and 0 and the
    // bytes are 01 23 45.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * (size - 1 - i)));
    return WriteOctets(w, bytes, size);
}

// The three-way value. octets holds capacity bytes; length must fit in it.
int WriteValue(Writer &w, int32_t kind, int64_t integer, const uint8_t *octets, int32_t length,
               size_t capacity)
{
    switch (kind) {
    case KALDO_VALUE_INTEGER:
        return WriteInteger(w, integer);
    case KALDO_VALUE_OCTETS:
        // The length comes from the record, so it is held against the area before that many bytes
        // are read from it. Zero is allowed and gives an empty string.
        if (length < 0 || static_cast<size_t>(length) > capacity)
            return kInvalid;
        return WriteOctets(w, octets, static_cast<size_t>(length));
    case KALDO_VALUE_NULL:
        return WriteNull(w);
    default:
        return kInvalid;
    }
}

// Data of a block: dataLength bytes of a capacity-byte area.
int WriteData(Writer &w, const uint8_t *data, int32_t dataLength, size_t capacity)
{
    if (dataLength < 0 || static_cast<size_t>(dataLength) > capacity)
        return kInvalid;
    return WriteOctets(w, data, static_cast<size_t>(dataLength));
}

// Index values of a parameter request (and of some function-data items).
int WriteParamIndex(Writer &w, int32_t indexKind, int32_t index1, const uint8_t *mac, int32_t index2)
{
    // Only the shape of the index reaches the wire, not the kind number, so kinds that share a
    // case look the same to the receiver.
    switch (indexKind) {
    case 0:
        return kOk;
    case 2:
        return WriteOctets(w, mac, KALDO_MAC_SIZE);
    case 5: case 6: case 7: case 8: case 10: {
        const int rc = WriteInteger(w, index1);
        return rc != kOk ? rc : WriteInteger(w, index2);
    }
    case 1: case 3: case 4: case 9: case 11: case 12:
        return WriteInteger(w, index1);
    // Kinds 13 and 14 belong to WritePortAllIndex and are refused here.
    default:
        return kInvalid;
    }
}

// Returns from the enclosing function with the first non-zero result, so it fits only functions
// that return these codes. The expression is evaluated once. Bytes already written stay in the
// buffer, but no length is reported for them.
#define TRY(expr)                \
    do {                         \
        const int rc_ = (expr);  \
        if (rc_ != kOk)          \
            return rc_;          \
    } while (0)

int WriteItemValue(Writer &w, const StExtFuncItem &item)
{
    // The capacity is the size of the item's own byte container, so valueLength may be shorter
    // than it but not longer.
    return WriteValue(w, item.valueKind, item.integer, item.octets.data(), item.valueLength,
                      item.octets.size());
}

int WritePairs(Writer &w, const std::vector<StKaldoPair> &pairs)
{
    // The pairs go out flat as x, y, x, y, with neither a count nor a header of their own. An
    // empty list writes nothing.
    for (const StKaldoPair &pair : pairs) {
        TRY(WriteInteger(w, pair.x));
        TRY(WriteInteger(w, pair.y));
    }
    return kOk;
}

// status-port-all index of one item.
int WritePortAllIndex(Writer &w, const StExtFuncItem &item)
{
    switch (item.indexKind) {
    case 0:
        return kOk;
    case kIndexKindPortPair:
        TRY(WriteInteger(w, item.index[0]));
        return WriteInteger(w, item.index[1]);
    case kIndexKindPortAttributes: {
        TRY(WriteInteger(w, item.index[0]));
        TRY(WriteInteger(w, item.index[1]));
        // Zero in these two places means "not given" and is sent as NULL, so a literal 0 cannot be
        // sent here. For example, index 2, 4, 0, 7, 1, 8 with list {3} becomes 2, 4, NULL, 7 and
        // then a SEQUENCE of 1, 8, 3.
        for (int i = 2; i < 4; ++i)
            TRY(item.index[i] == 0 ? WriteNull(w) : WriteInteger(w, item.index[i]));
        Constructed attributes;
        TRY(BeginConstructed(w, kTagSequence, attributes));
        TRY(WriteInteger(w, item.index[4]));
        TRY(WriteInteger(w, item.index[5]));
        for (int32_t value : item.list)
            TRY(WriteInteger(w, value));
        return EndConstructed(w, attributes);
    }
    default:
        return kInvalid;
    }
}

// Function data: a value SEQUENCE and an index SEQUENCE, by function id.
int WriteFunctionData(Writer &w, const StExtFuncRequest &request)
{
    // Stands in for a null functionData: the loops below then run over nothing, and the two
    // SEQUENCEs are still written.
    static const StExtFuncData kNoData;
    const StExtFuncData &data = request.functionData ? *request.functionData : kNoData;
    const int32_t id = request.functionId;

    // Decides only whether the request has function data at all. An id that passes here is sorted
    // out again by the two switches below, for its values and for its indexes.
    switch (id) {
    case kFuncSettingInfo: case kFuncStackInfo: case kFuncStatusKaldoInfo:
    case kFuncStatusPeripheralAll: case kFuncVlanPortVlanAll: case kFuncStatusPortAll:
    case kFuncFlowControlSystemUse: case kFuncQosSystemUse: case kFuncLoopdetectSystemUse:
    case kFuncIgmpSnoopingSystemUse: case kFuncMirroringAll: case kFuncVlanPortModeAll:
        break;
    default:
        return kOk; // no function data
    }

    Constructed values;
    // The values of all items come first and their indexes follow in a second SEQUENCE, both in
    // item order, so a value and its index belong together by position alone.
    TRY(BeginConstructed(w, kTagSequence, values));
    switch (id) {
    case kFuncFlowControlSystemUse: case kFuncQosSystemUse: case kFuncLoopdetectSystemUse:
    case kFuncIgmpSnoopingSystemUse:
        for (const StExtFuncItem &item : data.items) {
            // These functions send a NULL and an integer per item; an item with its flag set has
            // no form here and fails the encoding.
            if (item.flag != 0)
                return kInvalid;
            TRY(WriteNull(w));
            TRY(WriteInteger(w, item.integer));
        }
        break;
    case kFuncMirroringAll:
        // Operation 2 sends a single NULL in place of the entries, even if the record holds some.
        if (request.operation == 2) {
            TRY(WriteNull(w));
            break;
        }
        for (const StMirroringEntry &entry : data.mirroring) {
            TRY(WriteNull(w));
            TRY(WriteInteger(w, entry.number));
            // Sub-entries and their pairs follow the entry without headers between them; the
            // nesting of the record is not visible on the wire.
            for (const StMirroringSubEntry &sub : entry.subEntries) {
                TRY(WriteInteger(w, sub.a));
                TRY(WriteInteger(w, sub.b));
                TRY(WritePairs(w, sub.pairs));
            }
        }
        break;
    case kFuncVlanPortModeAll:
        // As with mirroring, operation 2 sends one NULL and ignores the entries.
        if (request.operation == 2) {
            TRY(WriteNull(w));
            break;
        }
        for (const StVlanPortModeEntry &entry : data.vlanPortModes) {
            TRY(WriteInteger(w, entry.a));
            TRY(WriteInteger(w, entry.b));
            // -1 marks an absent value and is sent as NULL; the other three fields are sent as
            // integers whatever they hold.
            TRY(entry.c == -1 ? WriteNull(w) : WriteInteger(w, entry.c));
            TRY(WriteInteger(w, entry.d));
            TRY(WritePairs(w, entry.pairs));
        }
        break;
    default:
        // Here the item chooses the form of its value: integer, octets or NULL.
        for (const StExtFuncItem &item : data.items)
            TRY(WriteItemValue(w, item));
        break;
    }
    // The values must be closed before the indexes are opened, or their length would take in the
    // second SEQUENCE too.
    TRY(EndConstructed(w, values));

    Constructed indexes;
    TRY(BeginConstructed(w, kTagSequence, indexes));
    switch (id) {
    case kFuncSettingInfo: case kFuncStackInfo: case kFuncStatusKaldoInfo:
        // These functions take no index. An item that carries one is refused instead of having its
        // index dropped silently.
        for (const StExtFuncItem &item : data.items) {
            if (item.indexKind != 0)
                return kInvalid;
        }
        break;
    case kFuncStatusPeripheralAll: case kFuncVlanPortVlanAll:
        for (const StExtFuncItem &item : data.items)
            TRY(WriteParamIndex(w, item.indexKind, item.index[0], item.indexMac, item.index[1]));
        break;
    case kFuncStatusPortAll:
        for (const StExtFuncItem &item : data.items)
            TRY(WritePortAllIndex(w, item));
        break;
    default:
        break; // empty index SEQUENCE
    }
    return EndConstructed(w, indexes);
}

bool IsEncodable(int32_t kind, int32_t subtype)
{
    // Lists requests only, all of even subtype. It also keeps the subtype between 0 and 14, which
    // pdu_encode relies on when it adds it to the body identifier. Each pair accepted here needs a
    // case in WriteBodyFields.
    switch (kind) {
    case 2:
        return subtype == 2 || subtype == 4;
    case 3:
        return subtype == 0;
    case 5:
        return subtype == 0 || subtype == 2;
    case 8:
        return subtype == 0 || subtype == 2;
    default: // kind 0 and every kind without bodies of its own
        return subtype == 0 || subtype == 2 || subtype == 4 || subtype == 6 || subtype == 8
               || subtype == 12 || subtype == 14;
    }
}

// Body fields of an encodable (kind, subtype); kinds without bodies of their
// own use the kind-0 bodies.
int WriteBodyFields(Writer &w, const StKaldoMessage &m)
{
    const UKaldoBody &body = m.body;
    const int32_t kind = (m.kind == 2 || m.kind == 3 || m.kind == 5 || m.kind == 8) ? m.kind : 0;
    // Kind and subtype form one key: kind 8, subtype 2 gives 802. Subtypes stay far below 100, so
    // two pairs cannot meet in one key.
    switch (kind * 100 + m.subtype) {
    case 0: { // search request
        const StKaldoSearchRequest &b = body.searchRequest;
        // The count is checked before the loop because it indexes a fixed array inside the record.
        if (b.switchMacCount < 0 || b.switchMacCount > KALDO_SEARCH_SWITCH_MAX)
            return kInvalid;
        TRY(WriteInteger(w, b.word));
        TRY(WriteOctets(w, b.mac, KALDO_MAC_SIZE));
        Constructed list;
        TRY(BeginConstructed(w, kTagSequence, list));
        for (int i = 0; i < b.switchMacCount; ++i)
            TRY(WriteOctets(w, b.switchMacs[i], KALDO_MAC_SIZE));
        return EndConstructed(w, list);
    }
    case 2: case 6: case 12: case 14: // firmware start, cancel, initialisation, search stop
        return kOk;
    // Key 4 and key 502 (kind 5, subtype 2) have the same layout and share one member of the
    // union.
    case 4: case 502: // firmware block
        TRY(WriteInteger(w, body.block.blockNumber));
        return WriteData(w, body.block.data, body.block.dataLength, KALDO_BLOCK_DATA_SIZE);
    case 8: { // parameter request
        const StParamRequest &b = body.paramRequest;
        if (b.indexKind < 0 || b.indexKind > KALDO_INDEX_KIND_MAX)
            return kInvalid;
        TRY(WriteInteger(w, b.flags));
        TRY(WriteInteger(w, b.operation));
        TRY(WriteId(w, b.paramId));
        TRY(WriteValue(w, b.valueKind, b.value.integer, b.value.octets, b.valueLength,
                       KALDO_PARAM_VALUE_SIZE));
        Constructed indexes;
        TRY(BeginConstructed(w, kTagSequence, indexes));
        TRY(WriteParamIndex(w, b.indexKind, b.indexValue1, b.indexMac, b.indexValue2));
        return EndConstructed(w, indexes);
    }
    case 202: { // file transfer start
        const StFileTransferStart &b = body.fileStart;
        TRY(WriteInteger(w, b.a));
        TRY(WriteInteger(w, b.b));
        return WriteValue(w, b.valueKind, b.value.integer, b.value.octets, b.octetLength,
                          KALDO_SMALL_VALUE_SIZE);
    }
    case 204: // file block
        TRY(WriteInteger(w, body.fileData.a));
        TRY(WriteInteger(w, body.fileData.b));
        return WriteData(w, body.fileData.data, body.fileData.dataLength, KALDO_BLOCK_DATA_SIZE);
    case 300: { // extended-function request
        const StExtFuncRequest &b = body.extFuncRequest;
        TRY(WriteInteger(w, b.leadWord));
        TRY(WriteInteger(w, b.part));
        TRY(WriteInteger(w, b.operation));
        // The id travels as an OCTET STRING, not as an INTEGER, so it must be read back with
        // ReadId.
        TRY(WriteId(w, b.functionId));
        return WriteFunctionData(w, b);
    }
    case 500: // firmware image head
        return WriteData(w, body.imageHead.data, body.imageHead.dataLength, KALDO_BLOCK_DATA_SIZE);
    case 800: { // bulk transfer start
        const StBulkTransferStart &b = body.bulkStart;
        TRY(WriteInteger(w, b.mode));
        TRY(WriteInteger(w, b.b));
        TRY(WriteInteger(w, b.c));
        TRY(WriteValue(w, b.valueKind, b.value.integer, b.value.octets, b.octetLength,
                       KALDO_SMALL_VALUE_SIZE));
        TRY(WriteInteger(w, b.e));
        return WriteInteger(w, b.f);
    }
    case 802: // bulk data block
        TRY(WriteInteger(w, body.bulkData.a));
        TRY(WriteInteger(w, body.bulkData.b));
        return WriteData(w, body.bulkData.data, body.bulkData.dataLength, KALDO_BULK_DATA_SIZE);
    // pdu_encode asks IsEncodable first, so this is reached only when the two lists get out of
    // step.
    default:
        return kFail;
    }
}

// ---- Reading ---------------------------------------------------------------------

struct Reader {
    // A view that does not own its bytes. Copying it is cheap, and the functions below use a copy
    // as a probe: the original moves only when the probe is assigned back.
    const uint8_t *cursor;
    size_t remaining;
};

bool Next(const Reader &r, uint8_t identifier)
{
    // Looks at the identifier without consuming it; false at the end of the input.
    return r.remaining > 0 && r.cursor[0] == identifier;
}

int ReadInt64(Reader &r, int64_t *value)
{
    return CKaldoCodec::ber_decode_integer(&r.cursor, &r.remaining, value);
}

int ReadInt32(Reader &r, int32_t *value)
{
    int64_t wide = 0;
    // Wider integers are accepted and cut to their low 32 bits, so content 01 00 00 00 05 gives 5.
    TRY(ReadInt64(r, &wide));
    *value = Low32(wide);
    return kOk;
}

int ReadOctets(Reader &r, uint8_t *field, size_t capacity, size_t *contentLength = nullptr)
{
    // Content longer than capacity is cut and shorter content is padded with zeros, both with
    // success. A caller that must notice a cut has to compare contentLength with its capacity.
    return CKaldoCodec::ber_decode_octet_string(&r.cursor, &r.remaining, field, capacity,
                                                contentLength);
}

// A data block: content longer than the area is refused, never cut, so the
// length that the record carries always describes bytes that it holds.
int ReadData(Reader &r, uint8_t *field, size_t capacity, int32_t *dataLength)
{
    Reader probe = r;
    size_t length = 0;
    TRY(ReadOctets(probe, field, capacity, &length));
    // The string decoder has already copied the first capacity bytes by now, so on refusal field
    // may be changed although r has not moved.
    if (length > capacity)
        return kFail;
    r = probe;
    // ReadBulkDataReply passes null, since it keeps the whole zero-padded area instead of a
    // length.
    if (dataLength)
        *dataLength = static_cast<int32_t>(length);
    return kOk;
}

// An id of up to 4 big-endian bytes.
int ReadId(Reader &r, int32_t *id)
{
    uint8_t bytes[4] = {0, 0, 0, 0};
    size_t length = 0;
    Reader probe = r;
    TRY(ReadOctets(probe, bytes, sizeof bytes, &length));
    // Unlike a plain octet read, an overlong id is refused, because a cut one would name something
    // else.
    if (length > sizeof bytes)
        return kFail;
    uint32_t value = 0;
    // Only the bytes received are used: 01 10 gives 272, and an empty string gives 0.
    for (size_t i = 0; i < length; ++i)
        value = (value << 8) | bytes[i];
    *id = static_cast<int32_t>(value);
    r = probe;
    return kOk;
}

// A constructed header; its length must fit in what is left of the input.
int ReadConstructedHeader(Reader &r, uint8_t identifier, size_t *length)
{
    Reader probe = r;
    size_t contentLength = 0;
    TRY(CKaldoCodec::ber_check_tag(&probe.cursor, &probe.remaining, identifier));
    TRY(CKaldoCodec::ber_decode_length(&probe.cursor, &probe.remaining, &contentLength));
    if (contentLength > probe.remaining)
        return kFail;
    // r now stands on the first content byte, but its remaining count still runs to the end of the
    // outer input. A caller that needs to stop at the end of the element must limit itself, as
    // ReadList does.
    r = probe;
    if (length)
        *length = contentLength;
    return kOk;
}

// An inner SEQUENCE read as a list: returns a reader over its content and
// moves r past it.
int ReadList(Reader &r, Reader *content)
{
    size_t length = 0;
    TRY(ReadConstructedHeader(r, kTagSequence, &length));
    *content = Reader{r.cursor, length};
    // The header check has shown that length fits, so the subtraction cannot wrap. r passes the
    // whole list, whatever the caller then reads of it.
    r.cursor += length;
    r.remaining -= length;
    return kOk;
}

// The three-way value into a value area. Returns 1 when the next identifier
// is none of INTEGER, OCTET STRING and NULL (or the input has ended).
template <typename Area>
int ReadValue(Reader &r, Area &area, size_t octetCapacity, int32_t *kind, int32_t *octetLength)
{
    // With result 1 neither r nor the outputs have changed, so the caller can treat the value as
    // absent.
    if (r.remaining == 0)
        return 1;
    switch (r.cursor[0]) {
    case kTagInteger:
        TRY(ReadInt64(r, &area.integer));
        *kind = KALDO_VALUE_INTEGER;
        *octetLength = 0;
        return kOk;
    case kTagOctetString: {
        // The stored length is the number of bytes kept, not the number sent: 40 bytes for a
        // 32-byte area are recorded as 32.
        size_t length = 0;
        TRY(ReadOctets(r, area.octets, octetCapacity, &length));
        *kind = KALDO_VALUE_OCTETS;
        *octetLength = static_cast<int32_t>(std::min(length, octetCapacity));
        return kOk;
    }
    case kTagNull:
        TRY(CKaldoCodec::ber_decode_null(&r.cursor, &r.remaining));
        *kind = KALDO_VALUE_NULL;
        *octetLength = 0;
        return kOk;
    default:
        return 1;
    }
}

template <typename Area>
int ReadRequiredValue(Reader &r, Area &area, size_t octetCapacity, int32_t *kind, int32_t *octetLength)
{
    // Turns "no value here" into a plain failure, so that 1 does not reach callers that use TRY.
    const int rc = ReadValue(r, area, octetCapacity, kind, octetLength);
    return rc == kOk ? kOk : kFail;
}

// A list of MAC OCTET STRINGs; the first maxCount are kept.
int ReadMacList(Reader &r, uint8_t (*macs)[KALDO_MAC_SIZE], int maxCount, int32_t *count)
{
    Reader list{nullptr, 0};
    TRY(ReadList(r, &list));
    int kept = 0;
    // Runs until the content is used up, so an empty list gives count 0 and an element of another
    // type fails the read.
    while (list.remaining > 0) {
        if (kept < maxCount) {
            TRY(ReadOctets(list, macs[kept], KALDO_MAC_SIZE));
            ++kept;
        } else {
            // Surplus entries are still parsed, with nothing stored, so that a malformed one is
            // noticed and the loop moves on.
            TRY(ReadOctets(list, nullptr, 0));
        }
    }
    *count = kept;
    return kOk;
}

int ReadInts(Reader &r, int32_t *values, int count)
{
    for (int i = 0; i < count; ++i)
        TRY(ReadInt32(r, &values[i]));
    return kOk;
}

int ReadSearchReply(Reader &r, StKaldoSearchReply &b)
{
    TRY(ReadInt32(r, &b.word1));
    TRY(ReadOctets(r, b.mac, KALDO_MAC_SIZE));
    TRY(ReadInt32(r, &b.word2));
    // The name fields are one byte longer than the text kept: the terminator.
    TRY(ReadOctets(r, reinterpret_cast<uint8_t *>(b.firstName), KALDO_NAME_SIZE));
    // A name of full length leaves the byte behind it untouched; that byte is still zero from the
    // memset in pdu_decode and ends the string.
    TRY(ReadOctets(r, reinterpret_cast<uint8_t *>(b.secondName), KALDO_NAME_SIZE));
    return ReadMacList(r, b.macs, KALDO_SEARCH_REPLY_MAC_MAX, &b.macCount);
}

int ReadParamRequest(Reader &r, StParamRequest &b)
{
    TRY(ReadInt32(r, &b.flags));
    TRY(ReadInt32(r, &b.operation));
    TRY(ReadId(r, &b.paramId));
    TRY(ReadRequiredValue(r, b.value, KALDO_PARAM_VALUE_SIZE, &b.valueKind, &b.valueLength));
    // The wire shows only the shape of the index; the kind read back is the
    // first kind of that shape (none 0, MAC 2, one INTEGER 1, two INTEGERs 5).
    Reader list{nullptr, 0};
    TRY(ReadList(r, &list));
    if (list.remaining == 0) {
        b.indexKind = 0;
    } else if (Next(list, kTagOctetString)) {
        TRY(ReadOctets(list, b.indexMac, KALDO_MAC_SIZE));
        b.indexKind = 2;
    } else {
        TRY(ReadInt32(list, &b.indexValue1));
        b.indexKind = 1;
        if (list.remaining > 0) {
            TRY(ReadInt32(list, &b.indexValue2));
            b.indexKind = 5;
        }
    }
    // Anything left over, such as a third INTEGER or an element after the MAC, makes the index
    // invalid.
    return list.remaining == 0 ? kOk : kFail;
}

int ReadTrap(Reader &r, StKaldoTrap &b)
{
    uint8_t id[2] = {0, 0}; // a shorter id is padded with zero bytes on the right
    TRY(ReadOctets(r, id, sizeof id));
    // The first byte is the high one: 01 02 gives 0x0102.
    b.trapId = static_cast<uint16_t>((id[0] << 8) | id[1]);
    int fieldCount = 0;
    // The id fixes how many integers follow. For 0x0C01 the count stays 0, because its nested
    // layout is read separately below.
    switch (b.trapId) {
    case 0x0101: case 0x0501:
        fieldCount = 3;
        break;
    case 0x0102: case 0x0201:
        fieldCount = 2;
        break;
    case 0x0C01:
        break;
    default:
        return kFail;
    }
    TRY(ReadConstructedHeader(r, kTagSequence, nullptr));
    if (b.trapId != 0x0C01)
        return ReadInts(r, b.fields, fieldCount);
    // Duplicate master notice: a, then { b, c, d, MAC }.
    TRY(ReadInt32(r, &b.fields[0]));
    TRY(ReadConstructedHeader(r, kTagSequence, nullptr));
    // Together with the first one this trap fills four fields, more than the other traps use.
    TRY(ReadInts(r, &b.fields[1], 3));
    return ReadOctets(r, b.mac, KALDO_MAC_SIZE);
}

// Elements of an extended-function reply: SEQUENCE headers are skipped at any
// depth, INTEGER, OCTET STRING and NULL are collected in order, anything else
// (the padding included) ends the list. With out null only counts.
int CollectElements(Reader r, StKaldoElement *out, size_t *count)
{
    // r is a copy, so the caller's position does not move and the same bytes can be walked twice.
    size_t n = 0;
    while (r.remaining > 0) {
        const uint8_t identifier = r.cursor[0];
        if (identifier == kTagSequence) {
            // Only the header is consumed, and the children are met in the next turns. A SEQUENCE
            // of 1 and an inner SEQUENCE of 2 and NULL therefore gives three elements, and the
            // nesting is lost.
            TRY(ReadConstructedHeader(r, kTagSequence, nullptr));
            continue;
        }
        if (identifier != kTagInteger && identifier != kTagOctetString && identifier != kTagNull)
            break;
        // The counting pass decodes every value too, into this throwaway, so a broken element
        // already fails before memory is allocated.
        StKaldoElement scratch;
        StKaldoElement &element = out ? out[n] : scratch;
        // The array comes from malloc and has no defined content, so each element is cleared
        // before it is filled.
        element = StKaldoElement{};
        TRY(ReadRequiredValue(r, element.value, KALDO_ELEMENT_VALUE_SIZE, &element.valueKind,
                              &element.octetLength));
        ++n;
    }
    *count = n;
    return kOk;
}

int ReadExtFuncReply(Reader &r, StExtFuncReply &b)
{
    TRY(ReadInt32(r, &b.status));
    TRY(ReadInt32(r, &b.part));
    size_t count = 0;
    // First pass of two: count, allocate exactly that many, then fill.
    TRY(CollectElements(r, nullptr, &count));
    // A reply without elements is valid; the pointer and count keep the zeros set by pdu_decode.
    if (count == 0)
        return kOk;
    // The array passes to the message on success and is not released here. Its holder must give it
    // back with std::free, and must do so before decoding into the same message again, since
    // pdu_decode clears the record without looking at the pointer.
    auto *elements = static_cast<StKaldoElement *>(std::malloc(count * sizeof(StKaldoElement)));
    if (!elements)
        return kFail;
    size_t filled = 0;
    // The second pass must find exactly the number counted; otherwise the array is released and
    // the message does not get it.
    if (CollectElements(r, elements, &filled) != kOk || filled != count) {
        std::free(elements);
        return kFail;
    }
    b.elements = elements;
    b.elementCount = static_cast<int32_t>(count);
    return kOk;
}

int ReadBulkDataReply(Reader &r, StKaldoMessage &m)
{
    StBulkTransferDataReply &b = m.body.bulkDataReply;
    TRY(ReadInt32(r, &b.status));
    TRY(ReadInt32(r, &b.more));
    // All fields are parsed before the lock is taken, so a malformed reply leaves the shared slots
    // alone.
    TRY(ReadData(r, b.data, KALDO_BULK_DATA_SIZE, nullptr));

    BulkState &bulk = Bulk();
    // Held across both the store and the copy below, so the message gets a consistent picture of
    // slots, words and mode.
    std::lock_guard<std::mutex> guard(bulk.lock);
    if (bulk.mode == KALDO_BULK_MODE_FRAGMENTS) {
        // The full area can be copied whatever the length received, because the decoder has padded
        // it with zeros.
        std::memcpy(bulk.slots[bulk.slotCounter], b.data, KALDO_BULK_DATA_SIZE);
        bulk.slotWords[bulk.slotCounter] = b.more;
        // Wraps to slot 0 after the last one, so further replies overwrite the oldest fragment
        // until a data request clears the slots.
        bulk.slotCounter = (bulk.slotCounter + 1) % KALDO_FRAGMENT_SLOTS;
    }
    // The copy is made in each mode. Outside fragment mode the slots keep their earlier content,
    // so fragmentMode has to be looked at before they are used.
    std::memcpy(b.fragments, bulk.slots, sizeof b.fragments);
    std::memcpy(b.fragmentWords, bulk.slotWords, sizeof b.fragmentWords);
    m.fragmentMode = bulk.mode;
    return kOk;
}

int ReadBody(Reader &r, StKaldoMessage &m, int32_t subtype)
{
    UKaldoBody &body = m.body;
    // Accepts the odd-numbered replies and the notices that the encoder does not write. Unlike the
    // encoder, it does not fall back on the kind-0 bodies for an unknown kind.
    switch (m.kind) {
    case 0:
        switch (subtype) {
        case 0: {
            StKaldoSearchRequest &b = body.searchRequest;
            TRY(ReadInt32(r, &b.word));
            TRY(ReadOctets(r, b.mac, KALDO_MAC_SIZE));
            return ReadMacList(r, b.switchMacs, KALDO_SEARCH_SWITCH_MAX, &b.switchMacCount);
        }
        case 1:
            return ReadSearchReply(r, body.searchReply);
        case 2: case 6: case 12: case 14: case 22:
            return kOk;
        case 3: case 5:
            return ReadInt32(r, &body.status.status);
        case 4:
            TRY(ReadInt32(r, &body.block.blockNumber));
            return ReadData(r, body.block.data, KALDO_BLOCK_DATA_SIZE, &body.block.dataLength);
        case 8:
            return ReadParamRequest(r, body.paramRequest);
        case 9: {
            StParamReply &b = body.paramReply;
            TRY(ReadInt32(r, &b.status));
            TRY(ReadInt32(r, &b.secondWord));
            return ReadRequiredValue(r, b.value, KALDO_PARAM_REPLY_VALUE_SIZE, &b.valueKind,
                                     &b.octetLength);
        }
        case 13: {
            // The body is not required; a leading status INTEGER is kept.
            Reader probe = r;
            int32_t status = 0;
            if (Next(probe, kTagInteger) && ReadInt32(probe, &status) == kOk)
                body.status.status = status;
            return kOk;
        }
        case 20:
            TRY(ReadInt32(r, &body.notify.first));
            return ReadInt32(r, &body.notify.second);
        case 21: case 23:
            return ReadInt32(r, &body.notify.first);
        default:
            return kFail;
        }
    case 1:
        switch (subtype) {
        case 24: case 25:
            TRY(ReadInt32(r, &body.notify.first));
            return ReadInt32(r, &body.notify.second);
        case 26:
            return ReadInt32(r, &body.notify.first);
        default:
            return kFail;
        }
    case 2:
        switch (subtype) {
        case 2: {
            StFileTransferStart &b = body.fileStart;
            TRY(ReadInt32(r, &b.a));
            TRY(ReadInt32(r, &b.b));
            return ReadRequiredValue(r, b.value, KALDO_SMALL_VALUE_SIZE, &b.valueKind, &b.octetLength);
        }
        case 3: {
            StFileTransferStartReply &b = body.fileStartReply;
            TRY(ReadInt32(r, &b.status));
            // Without a value the body simply ends here.
            const int rc = ReadValue(r, b.value, KALDO_FILE_START_REPLY_OCTETS, &b.valueKind,
                                     &b.octetLength);
            // Result 1 means that no value follows, which is allowed here, and valueKind stays
            // zero. Only a value that is present but broken fails.
            return rc == kFail ? kFail : kOk;
        }
        case 4: case 5: {
            StFileTransferData &b = body.fileData;
            TRY(ReadInt32(r, &b.a));
            TRY(ReadInt32(r, &b.b));
            return ReadData(r, b.data, KALDO_BLOCK_DATA_SIZE, &b.dataLength);
        }
        default:
            return kFail;
        }
    case 3:
        switch (subtype) {
        case 0: {
            StExtFuncRequest &b = body.extFuncRequest;
            TRY(ReadInt32(r, &b.leadWord));
            TRY(ReadInt32(r, &b.part));
            TRY(ReadInt32(r, &b.operation));
            // Reading stops at the function id; function data behind it is not looked at.
            return ReadId(r, &b.functionId);
        }
        case 1:
            return ReadExtFuncReply(r, body.extFuncReply);
        default:
            return kFail;
        }
    case 4:
        return subtype == 0 ? ReadTrap(r, body.trap) : kFail;
    case 5:
        switch (subtype) {
        case 0:
            return ReadData(r, body.imageHead.data, KALDO_BLOCK_DATA_SIZE, &body.imageHead.dataLength);
        case 1: case 3:
            return ReadInt32(r, &body.status.status);
        case 2:
            TRY(ReadInt32(r, &body.block.blockNumber));
            return ReadData(r, body.block.data, KALDO_BLOCK_DATA_SIZE, &body.block.dataLength);
        default:
            return kFail;
        }
    case 8:
        switch (subtype) {
        case 0: {
            StBulkTransferStart &b = body.bulkStart;
            TRY(ReadInt32(r, &b.mode));
            TRY(ReadInt32(r, &b.b));
            TRY(ReadInt32(r, &b.c));
            TRY(ReadRequiredValue(r, b.value, KALDO_SMALL_VALUE_SIZE, &b.valueKind, &b.octetLength));
            TRY(ReadInt32(r, &b.e));
            return ReadInt32(r, &b.f);
        }
        case 1: {
            StBulkTransferStartReply &b = body.bulkStartReply;
            TRY(ReadInt32(r, &b.a));
            TRY(ReadInt32(r, &b.b));
            TRY(ReadRequiredValue(r, b.value, KALDO_SMALL_VALUE_SIZE, &b.valueKind, &b.octetLength));
            TRY(ReadInt32(r, &b.fragmentCount));
            return ReadInt32(r, &b.f);
        }
        case 2: {
            StBulkTransferData &b = body.bulkData;
            TRY(ReadInt32(r, &b.a));
            TRY(ReadInt32(r, &b.b));
            return ReadData(r, b.data, KALDO_BULK_DATA_SIZE, &b.dataLength);
        }
        case 3:
            // Takes the whole message because it sets fragmentMode besides the body.
            return ReadBulkDataReply(r, m);
        default:
            return kFail;
        }
    default: // kinds 6, 7, above 8 and negative ones carry no known body
        return kFail;
    }
}

} // namespace

// ---- Element readers ---------------------------------------------------------

int CKaldoCodec::ber_decode_length(const uint8_t **cursor, size_t *remaining, size_t *length)
{
    if (!cursor || !*cursor || !remaining || !length || *remaining < 1)
        return kFail;
    // Works on local copies, so the caller's cursor and count move only on success; the other
    // element readers keep to the same rule.
    const uint8_t *p = *cursor;
    size_t left = *remaining;
    const uint8_t first = *p++;
    --left;
    size_t value = 0;
    if (first < 0x80) {
        value = first;
    } else {
        // In the long form the low seven bits count the length bytes that follow: 82 01 2C means
        // two bytes and a length of 300.
        const size_t count = first & 0x7F; // 0x80 gives 0
        if (count > left)
            return kFail;
        for (size_t i = 0; i < count; ++i) {
            // Tested before each shift, so value stays within 32 bits. Leading zero bytes do no
            // harm: 84 00 00 00 05 gives 5.
            if (value > (0xFFFFFFFFu >> 8))
                return kFail; // no length this large can fit any input
            value = (value << 8) | p[i];
        }
        p += count;
        left -= count;
    }
    *cursor = p;
    *remaining = left;
    *length = value;
    return kOk;
}

int CKaldoCodec::ber_check_tag(const uint8_t **cursor, size_t *remaining, uint8_t identifier)
{
    // Consumes the identifier only when it matches, so a failed check leaves the element in place
    // for another reader.
    if (!cursor || !*cursor || !remaining || *remaining < 1 || **cursor != identifier)
        return kFail;
    ++*cursor;
    --*remaining;
    return kOk;
}

namespace {
// Identifier and length of a primitive element whose content must fit.
int ReadPrimitiveHeader(const uint8_t **cursor, size_t *remaining, uint8_t identifier,
                        const uint8_t **content, size_t *length)
{
    if (!cursor || !*cursor || !remaining)
        return kFail;
    const uint8_t *p = *cursor;
    size_t left = *remaining;
    size_t contentLength = 0;
    // By the time the content length is compared, left counts only the bytes behind the header.
    // The content pointer handed out refers to the input itself and is valid only as long as the
    // input is.
    if (CKaldoCodec::ber_check_tag(&p, &left, identifier) != kOk
        || CKaldoCodec::ber_decode_length(&p, &left, &contentLength) != kOk || contentLength > left)
        return kFail;
    *content = p;
    *length = contentLength;
    *cursor = p + contentLength;
    *remaining = left - contentLength;
    return kOk;
}
} // namespace

int CKaldoCodec::ber_decode_integer(const uint8_t **cursor, size_t *remaining, int64_t *value)
{
    const uint8_t *content = nullptr;
    size_t length = 0;
    if (!value || ReadPrimitiveHeader(cursor, remaining, kTagInteger, &content, &length) != kOk)
        return kFail;
    // The encoder puts a zero byte before eight bytes whose top bit is set, which makes nine.
    // Dropping the front byte restores the value, negative ones included.
    if (length > 8) { // keep the last 8 bytes
        content += length - 8;
        length = 8;
    }
    uint64_t bits = 0;
    // Starting from all ones makes a short negative number come out right: FF gives -1, while 00
    // FF gives 255. Empty content gives 0.
    if (length > 0 && length < 8 && (content[0] & 0x80))
        bits = ~uint64_t(0); // sign extension
    for (size_t i = 0; i < length; ++i)
        bits = (bits << 8) | content[i];
    *value = static_cast<int64_t>(bits);
    return kOk;
}

int CKaldoCodec::ber_decode_octet_string(const uint8_t **cursor, size_t *remaining, uint8_t *field,
                                         size_t capacity, size_t *contentLength)
{
    const uint8_t *content = nullptr;
    size_t length = 0;
    // A null field is accepted only with capacity 0, which is how ReadMacList skips an entry.
    if ((!field && capacity > 0)
        || ReadPrimitiveHeader(cursor, remaining, kTagOctetString, &content, &length) != kOk)
        return kFail;
    if (capacity > 0) {
        const size_t copied = std::min(length, capacity);
        if (copied > 0)
            std::memcpy(field, content, copied);
        // The rest is cleared so that no earlier bytes of the field are left behind a shorter
        // string.
        if (copied < capacity)
            std::memset(field + copied, 0, capacity - copied);
    }
    // The length as sent, which may exceed capacity; ReadData and ReadId detect cut content by it.
    if (contentLength)
        *contentLength = length;
    return kOk;
}

int CKaldoCodec::ber_decode_null(const uint8_t **cursor, size_t *remaining)
{
    // NULL has to be exactly 05 00; a length written in a longer form is refused.
    if (!cursor || !*cursor || !remaining || *remaining < 2 || (*cursor)[0] != kTagNull
        || (*cursor)[1] != 0)
        return kFail;
    *cursor += 2;
    *remaining -= 2;
    return kOk;
}

// ---- Element writers -------------------------------------------------------------

int CKaldoCodec::ber_write_tag(uint8_t **cursor, size_t *remaining, uint8_t identifier)
{
    if (!cursor || !*cursor || !remaining || *remaining < 1)
        return kFail;
    **cursor = identifier;
    ++*cursor;
    --*remaining;
    return kOk;
}

int CKaldoCodec::ber_write_length(uint8_t **cursor, size_t *remaining, size_t length)
{
    if (!cursor || !*cursor || !remaining || length > 0xFFFF)
        return kFail;
    // The length is put together here first, so nothing is written when it turns out not to fit.
    uint8_t bytes[3];
    size_t size = 0;
    // Takes the shortest form: 127 gives 7F, 200 gives 81 C8 and 300 gives 82 01 2C.
    if (length < 0x80) {
        bytes[size++] = static_cast<uint8_t>(length);
    } else if (length < 0x100) {
        bytes[size++] = 0x81;
        bytes[size++] = static_cast<uint8_t>(length);
    } else {
        bytes[size++] = 0x82;
        bytes[size++] = static_cast<uint8_t>(length >> 8);
        bytes[size++] = static_cast<uint8_t>(length & 0xFF);
    }
    if (*remaining < size)
        return kFail;
    std::memcpy(*cursor, bytes, size);
    *cursor += size;
    *remaining -= size;
    return kOk;
}

namespace {
// Identifier, length and content as one step: all or nothing.
int WritePrimitive(uint8_t **cursor, size_t *remaining, uint8_t identifier, const uint8_t *content,
                   size_t length)
{
    if (!cursor || !*cursor || !remaining || (length > 0 && !content) || length > 0xFFFF)
        return kFail;
    // Identifier plus length bytes; the thresholds must match those of ber_write_length. With 130
    // content bytes the header takes 3, so 133 bytes must be free.
    const size_t header = length < 0x80 ? 2 : (length < 0x100 ? 3 : 4);
    if (*remaining < header + length)
        return kFail;
    // The results of these two calls can be ignored because the checks above already cover their
    // reasons to fail.
    CKaldoCodec::ber_write_tag(cursor, remaining, identifier);
    CKaldoCodec::ber_write_length(cursor, remaining, length);
    if (length > 0)
        std::memcpy(*cursor, content, length);
    *cursor += length;
    *remaining -= length;
    return kOk;
}
} // namespace

int CKaldoCodec::ber_encode_integer(uint8_t **cursor, size_t *remaining, int64_t value)
{
    const uint64_t bits = static_cast<uint64_t>(value);
    // Counts the bytes of the value taken as unsigned, and at least one, so 0 is sent as a single
    // zero byte.
    size_t significant = 1;
    while (significant < 8 && (bits >> (8 * significant)) != 0)
        ++significant;
    // Eight value bytes and the possible leading zero.
    uint8_t content[9];
    size_t length = 0;
    // 255 is sent as 00 FF and 300 as 01 2C. A negative value has its top bit set in eight bytes,
    // so it always takes nine; the decoder drops the first again.
    if ((bits >> (8 * (significant - 1))) & 0x80)
        content[length++] = 0x00; // keeps the value positive when read back
    for (size_t i = significant; i > 0; --i)
        content[length++] = static_cast<uint8_t>(bits >> (8 * (i - 1)));
    return WritePrimitive(cursor, remaining, kTagInteger, content, length);
}

int CKaldoCodec::ber_encode_octet_string(uint8_t **cursor, size_t *remaining, const uint8_t *data,
                                         size_t length)
{
    return WritePrimitive(cursor, remaining, kTagOctetString, data, length);
}

int CKaldoCodec::ber_encode_null(uint8_t **cursor, size_t *remaining)
{
    return WritePrimitive(cursor, remaining, kTagNull, nullptr, 0);
}

// ---- PDU -------------------------------------------------------------------------

int CKaldoCodec::pdu_encode(uint8_t *buffer, size_t capacity, const StKaldoMessage *message,
                            size_t *length)
{
    // Room for the smallest PDU is demanded up front, so the padding further down needs no check
    // of its own.
    if (!buffer || !message || !length || capacity < KALDO_MIN_PDU_SIZE)
        return kInvalid;
    const StKaldoMessage &m = *message;
    if (!IsEncodable(m.kind, m.subtype))
        return kFail;

    Writer w{buffer, capacity};
    Constructed pdu;
    TRY(BeginConstructed(w, kTagSequence, pdu));
    TRY(WriteInteger(w, m.kind));
    TRY(WriteInteger(w, m.sequence));
    TRY(WriteOctets(w, m.source, KALDO_MAC_SIZE));
    TRY(WriteOctets(w, m.destination, KALDO_MAC_SIZE));
    Constructed body;
    // IsEncodable limits the subtype to 14, so the identifier stays between 0x60 and 0x6E.
    TRY(BeginConstructed(w, static_cast<uint8_t>(kTagBodyBase + m.subtype), body));
    TRY(WriteBodyFields(w, m));
    // The inner element is closed first, then the outer one. Both lengths are settled before the
    // padding, which therefore lies outside the SEQUENCE.
    TRY(EndConstructed(w, body));
    TRY(EndConstructed(w, pdu));

    size_t total = static_cast<size_t>(w.cursor - buffer);
    if (total < KALDO_MIN_PDU_SIZE) {
        // The padding has no element around it. A zero byte is not an identifier that
        // CollectElements knows, so its list ends there.
        std::memset(w.cursor, 0, KALDO_MIN_PDU_SIZE - total);
        total = KALDO_MIN_PDU_SIZE;
    }

    // The bulk state changes only for bodies that were really encoded.
    if (m.kind == 8 && (m.subtype == 0 || m.subtype == 2)) {
        BulkState &bulk = Bulk();
        std::lock_guard<std::mutex> guard(bulk.lock);
        // A start request sets only the mode; the slots are cleared by the data request. For
        // replies to be collected as fragments, the start must have been encoded before they are
        // decoded.
        if (m.subtype == 0) {
            bulk.mode = m.body.bulkStart.mode;
        } else {
            // Each data request begins a new set of fragments, so the next reply goes into slot 0.
            bulk.slotCounter = 0;
            std::memset(bulk.slots, 0, sizeof bulk.slots);
            std::memset(bulk.slotWords, 0, sizeof bulk.slotWords);
        }
    }
    *length = total;
    return kOk;
}

int CKaldoCodec::pdu_decode(StKaldoMessage *message, const uint8_t *payload, size_t length)
{
    if (!message || !payload)
        return kFail;
    StKaldoMessage &m = *message;
    // The readers rely on this: optional fields that are not on the wire, string terminators and
    // the element pointer keep the zeros set here.
    std::memset(&m, 0, sizeof m);

    Reader r{payload, length};
    // The outer and body lengths are not needed to read the fields, but they
    // must not claim more than the payload holds.
    TRY(ReadConstructedHeader(r, kTagSequence, nullptr));
    TRY(ReadInt32(r, &m.kind));
    TRY(ReadInt32(r, &m.sequence));
    TRY(ReadOctets(r, m.source, KALDO_MAC_SIZE));
    TRY(ReadOctets(r, m.destination, KALDO_MAC_SIZE));

    if (r.remaining < 1)
        return kFail;
    const uint8_t identifier = r.cursor[0];
    // The upper three bits must say APPLICATION and constructed. Number 31 announces a tag number
    // in further bytes, which is not supported. For example, 0x69 passes and gives subtype 9.
    if ((identifier & kClassConstructedMask) != kTagBodyBase
        || (identifier & kTagNumberMask) == kTagNumberMask)
        return kFail;
    TRY(ReadConstructedHeader(r, identifier, nullptr));
    const int32_t subtype = identifier & kTagNumberMask;

    // Bytes left after the body are not an error, which lets padded PDUs through.
    TRY(ReadBody(r, m, subtype));
    // Stored only after the body was read. After a failure the record may be partly filled while
    // its subtype is still 0, so the result must be checked before the record is used.
    m.subtype = subtype;
    return kOk;
}
