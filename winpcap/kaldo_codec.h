#ifndef KALDO_CODEC_H
#define KALDO_CODEC_H

// One Kaldo message in memory (StKaldoMessage) and the stateless BER codec
// that turns it into a PDU and back (CKaldoCodec).
//
// A PDU is a SEQUENCE of: INTEGER kind, INTEGER sequence, OCTET STRING source
// MAC (6), OCTET STRING destination MAC (6) and one body whose identifier is
// 0x60 + subtype (APPLICATION, constructed). The encoder pads every PDU with
// zero bytes to at least 46 bytes, so a frame is never shorter than 60 bytes.
//
// StKaldoMessage and its bodies are trivially copyable: messages are zeroed
// and copied as one block by the transport and the request engine. Two
// pointers live in bodies: the function data of an extended-function request
// (borrowed from the caller, StExtFuncData) and the element array of an
// extended-function reply, which the decoder allocates with malloc and whose
// receiver releases it with free.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

// ---- Sizes -----------------------------------------------------------------

constexpr size_t KALDO_MAC_SIZE = 6;
constexpr size_t KALDO_MIN_PDU_SIZE = 46;        // shorter PDUs are zero-padded
constexpr size_t KALDO_BODY_SIZE = 16020;        // the body area of a message
constexpr size_t KALDO_BLOCK_DATA_SIZE = 512;    // firmware and file blocks
constexpr size_t KALDO_BULK_DATA_SIZE = 1452;    // bulk transfer blocks
constexpr int KALDO_FRAGMENT_SLOTS = 10;         // bulk data reply fragments kept
constexpr size_t KALDO_NAME_SIZE = 64;           // search reply names (text bytes)
constexpr int KALDO_SEARCH_SWITCH_MAX = 32;      // switch MACs of a search request
constexpr int KALDO_SEARCH_REPLY_MAC_MAX = 800;  // MACs of a search reply
constexpr size_t KALDO_PARAM_VALUE_SIZE = 72;    // value area of a parameter request
constexpr size_t KALDO_PARAM_REPLY_VALUE_SIZE = 65; // octets kept of a parameter reply
constexpr size_t KALDO_SMALL_VALUE_SIZE = 8;     // value area of the transfer bodies
constexpr size_t KALDO_FILE_START_REPLY_OCTETS = 4; // octets kept of a file-transfer start reply
constexpr size_t KALDO_ELEMENT_VALUE_SIZE = 257; // value area of one reply element
constexpr int KALDO_INDEX_KIND_MAX = 12;         // parameter index kinds 0..12
constexpr int KALDO_EXT_INDEX_COUNT = 6;         // index integers of a function-data item

// Value kinds of the three-way value used throughout the protocol.
enum : int32_t {
    KALDO_VALUE_INTEGER = 0,
    KALDO_VALUE_OCTETS = 1,
    KALDO_VALUE_NULL = 2
};

// Bulk-transfer mode in which bulk data replies fill the fragment slots.
constexpr int32_t KALDO_BULK_MODE_FRAGMENTS = 2;

// ---- Bodies ------------------------------------------------------------------
// Field names a, b, c, e, f are words the system passes through unchanged.

// Kind 0 subtype 0: network search request (sent, or another manager's).
struct StKaldoSearchRequest {
    int32_t word;
    uint8_t mac[KALDO_MAC_SIZE];
    uint8_t switchMacs[KALDO_SEARCH_SWITCH_MAX][KALDO_MAC_SIZE];
    int32_t switchMacCount; // 0..32
};

// Kind 0 subtype 1: an agent's search reply.
struct StKaldoSearchReply {
    int32_t word1;
    uint8_t mac[KALDO_MAC_SIZE];
    int32_t word2;
    char firstName[KALDO_NAME_SIZE + 1];  // zero-terminated
    char secondName[KALDO_NAME_SIZE + 1]; // zero-terminated
    uint8_t macs[KALDO_SEARCH_REPLY_MAC_MAX][KALDO_MAC_SIZE];
    int32_t macCount; // 0..800
};

// Kind 0 subtypes 3, 5 and 13, kind 5 subtypes 1 and 3: one status word.
// The initialisation reply (0/13) has its status only when the device sends
// an INTEGER first; otherwise the word stays 0.
struct StKaldoStatusBody {
    int32_t status;
};

// Kind 0 subtype 4 and kind 5 subtype 2: one firmware image block.
struct StKaldoBlockBody {
    int32_t blockNumber;
    uint8_t data[KALDO_BLOCK_DATA_SIZE];
    int32_t dataLength; // 0..512
};

// Kind 0 subtype 8: one parameter request.
struct StParamRequest {
    int32_t flags;     // nonzero: one silent attempt only (engine)
    int32_t operation; // 0 set, 1 set to default, 2 get, 3 execute
    int32_t paramId;   // sent as 2, 3 or 4 big-endian bytes
    union {
        int64_t integer;
        uint8_t octets[KALDO_PARAM_VALUE_SIZE];
    } value;
    int32_t indexValue1;
    uint8_t indexMac[KALDO_MAC_SIZE]; // index kind 2 sends this instead of index value 1
    int32_t indexValue2;
    int32_t valueKind;   // KALDO_VALUE_*
    int32_t valueLength; // octets of value kind 1 (0..72)
    int32_t indexKind;   // 0..12, see CKaldoCodec
};

// Kind 0 subtype 9: reply to a parameter request.
struct StParamReply {
    int32_t status;
    int32_t secondWord; // nonzero: more pages follow
    union {
        int64_t integer;
        uint8_t octets[KALDO_PARAM_REPLY_VALUE_SIZE];
    } value;
    int32_t valueKind;
    int32_t octetLength; // 0..65
};

// Kind 0 subtypes 20 to 23, kind 1 subtypes 24 to 26: switch notifications.
// first: the port (subtype 26: the supply state); second: the speed code
// (20), route state (24) or supply state (25); unused words stay 0.
struct StKaldoNotifyBody {
    int32_t first;
    int32_t second;
};

// Kind 2 subtype 2: configuration file transfer start.
struct StFileTransferStart {
    int32_t a;
    int32_t b;
    union {
        int64_t integer;
        uint8_t octets[KALDO_SMALL_VALUE_SIZE];
    } value;
    int32_t valueKind;
    int32_t octetLength; // 0..8
};

// Kind 2 subtype 3: reply to the file transfer start.
struct StFileTransferStartReply {
    int32_t status;
    union {
        int64_t integer;
        uint8_t octets[KALDO_SMALL_VALUE_SIZE];
    } value;
    int32_t valueKind;   // stays 0 when the reply has no value
    int32_t octetLength; // 0..4
};

// Kind 2 subtypes 4 and 5: one configuration file block and its reply.
struct StFileTransferData {
    int32_t a;
    int32_t b;
    uint8_t data[KALDO_BLOCK_DATA_SIZE];
    int32_t dataLength; // 0..512
};

// Function data of an extended-function request: the accessors fill it, the
// encoder writes it by function id (value SEQUENCE, then index SEQUENCE).
struct StKaldoPair {
    int32_t x;
    int32_t y;
};

struct StExtFuncItem {
    int32_t valueKind = KALDO_VALUE_NULL; // KALDO_VALUE_*
    int64_t integer = 0;                  // value kind 0; the system-use value
    std::vector<uint8_t> octets;          // value kind 1: the first valueLength bytes are sent
    int32_t valueLength = 0;
    int32_t index[KALDO_EXT_INDEX_COUNT] = {0, 0, 0, 0, 0, 0}; // index values 1..6
    uint8_t indexMac[KALDO_MAC_SIZE] = {0, 0, 0, 0, 0, 0};     // index kind 2
    std::vector<int32_t> list;            // extra integers (status-port-all, index kind 14)
    int32_t indexKind = 0;
    int32_t flag = 0;                     // must be 0 for the system-use functions
};

// mirroring-all (1541) set: per entry NULL, number, then each sub-entry.
struct StMirroringSubEntry {
    int32_t a;
    int32_t b;
    std::vector<StKaldoPair> pairs;
};
struct StMirroringEntry {
    int32_t number;
    std::vector<StMirroringSubEntry> subEntries;
};

// vlan-port-mode-all (4609) set: c of -1 travels as NULL.
struct StVlanPortModeEntry {
    int32_t a;
    int32_t b;
    int32_t c;
    int32_t d;
    std::vector<StKaldoPair> pairs;
};

struct StExtFuncData {
    std::vector<StExtFuncItem> items;               // every function but the two below
    std::vector<StMirroringEntry> mirroring;        // 1541, operations other than 2
    std::vector<StVlanPortModeEntry> vlanPortModes; // 4609, operations other than 2
};

// Kind 3 subtype 0: one part of an extended-function request. The function
// data is not owned and must live while the message is encoded; a decoded
// request leaves it null (its function data is not read).
struct StExtFuncRequest {
    int32_t leadWord; // a
    int32_t part;
    int32_t operation;
    int32_t functionId;
    const StExtFuncData *functionData;
};

// One primitive element of an extended-function reply (272 bytes). The bulk
// reply parsers keep whole elements in their records, hence the helpers.
struct StKaldoElement {
    static constexpr int kValueAreaSize = static_cast<int>(KALDO_ELEMENT_VALUE_SIZE);

    union {
        uint8_t octets[KALDO_ELEMENT_VALUE_SIZE]; // first, so that {} zeroes the whole area
        int64_t integer;
    } value{};
    int32_t valueKind = KALDO_VALUE_INTEGER;
    int32_t octetLength = 0; // 0..257

    bool IsInteger() const { return valueKind == KALDO_VALUE_INTEGER; }
    bool IsOctetString() const { return valueKind == KALDO_VALUE_OCTETS; }
    bool IsNull() const { return valueKind == KALDO_VALUE_NULL; }

    int64_t Integer() const
    {
        int64_t v = 0;
        std::memcpy(&v, value.octets, sizeof v);
        return v;
    }
    // The octet count of an OCTET STRING, cut to the value area.
    size_t OctetCount() const
    {
        if (octetLength <= 0)
            return 0;
        return octetLength > kValueAreaSize ? KALDO_ELEMENT_VALUE_SIZE : static_cast<size_t>(octetLength);
    }

    static StKaldoElement FromInteger(int64_t v)
    {
        StKaldoElement e;
        std::memcpy(e.value.octets, &v, sizeof v);
        return e;
    }
    // Copies at most the value area's size of data.
    static StKaldoElement FromOctets(const void *data, size_t length)
    {
        StKaldoElement e;
        const size_t n = length < KALDO_ELEMENT_VALUE_SIZE ? length : KALDO_ELEMENT_VALUE_SIZE;
        if (data && n > 0)
            std::memcpy(e.value.octets, data, n);
        e.valueKind = KALDO_VALUE_OCTETS;
        e.octetLength = data ? static_cast<int32_t>(n) : 0;
        return e;
    }
    static StKaldoElement Null()
    {
        StKaldoElement e;
        e.valueKind = KALDO_VALUE_NULL;
        return e;
    }
};
static_assert(sizeof(StKaldoElement) == 272, "element records are 272 bytes");

// Kind 3 subtype 1: reply to an extended-function request. elements comes
// from malloc (null when elementCount is 0); the receiver releases it with free.
struct StExtFuncReply {
    int32_t status;
    int32_t part; // 1: another part follows
    StKaldoElement *elements;
    int32_t elementCount;
};

// Kind 4 subtype 0: trap. fields by trap id:
//   0x0101 trap number, level, value   0x0102 a, b   0x0201 port, state
//   0x0501 port, queue, state          0x0C01 a, b, c, d and the MAC
struct StKaldoTrap {
    uint16_t trapId;
    int32_t fields[4];
    uint8_t mac[KALDO_MAC_SIZE];
};

// Kind 5 subtype 0: firmware image head.
struct StKaldoImageHead {
    uint8_t data[KALDO_BLOCK_DATA_SIZE];
    int32_t dataLength; // 0..512
};

// Kind 8 subtype 0: bulk transfer start (unicast). Encoding it sets the
// process-wide bulk-transfer mode to mode.
struct StBulkTransferStart {
    int32_t mode;
    int32_t b;
    int32_t c;
    union {
        int64_t integer;
        uint8_t octets[KALDO_SMALL_VALUE_SIZE];
    } value;
    int32_t e;
    int32_t f;
    int32_t valueKind;
    int32_t octetLength; // 0..8
};

// Kind 8 subtype 1: reply to the bulk transfer start (32 bytes).
struct StBulkTransferStartReply {
    int32_t a;
    int32_t b;
    union {
        int64_t integer;
        uint8_t octets[KALDO_SMALL_VALUE_SIZE];
    } value;
    int32_t fragmentCount;
    int32_t f;
    int32_t valueKind;
    int32_t octetLength; // 0..8
};

// Kind 8 subtype 2: one bulk data block (unicast). Encoding it starts a new
// set of fragments: the slot counter goes to 0 and the slots are cleared.
struct StBulkTransferData {
    int32_t a;
    int32_t b;
    uint8_t data[KALDO_BULK_DATA_SIZE];
    int32_t dataLength; // 0..1452
};

// Kind 8 subtype 3: bulk data reply. In bulk-transfer mode 2 every decoded
// reply is also stored in the next fragment slot (10 slots, then slot 0
// again); each decoded reply carries all slots filled since the last bulk
// data block was encoded, so the reply that completes a request holds every
// fragment of it.
struct StBulkTransferDataReply {
    int32_t status;
    int32_t more;
    uint8_t data[KALDO_BULK_DATA_SIZE];
    uint8_t fragments[KALDO_FRAGMENT_SLOTS][KALDO_BULK_DATA_SIZE];
    int32_t fragmentWords[KALDO_FRAGMENT_SLOTS]; // the "more" word of each slot
};

union UKaldoBody {
    uint8_t raw[KALDO_BODY_SIZE];
    StKaldoSearchRequest searchRequest;      // 0/0
    StKaldoSearchReply searchReply;          // 0/1
    StKaldoStatusBody status;                // 0/3, 0/5, 0/13, 5/1, 5/3
    StKaldoBlockBody block;                  // 0/4, 5/2
    StParamRequest paramRequest;             // 0/8
    StParamReply paramReply;                 // 0/9
    StKaldoNotifyBody notify;                // 0/20..23, 1/24..26
    StFileTransferStart fileStart;           // 2/2
    StFileTransferStartReply fileStartReply; // 2/3
    StFileTransferData fileData;             // 2/4, 2/5
    StExtFuncRequest extFuncRequest;         // 3/0
    StExtFuncReply extFuncReply;             // 3/1
    StKaldoTrap trap;                        // 4/0
    StKaldoImageHead imageHead;              // 5/0
    StBulkTransferStart bulkStart;           // 8/0
    StBulkTransferStartReply bulkStartReply; // 8/1
    StBulkTransferData bulkData;             // 8/2
    StBulkTransferDataReply bulkDataReply;   // 8/3
};
static_assert(sizeof(StKaldoSearchReply) <= KALDO_BODY_SIZE && sizeof(StBulkTransferDataReply) <= KALDO_BODY_SIZE,
              "every body fits the body area");

// Bodies without fields (0/2, 0/6, 0/12, 0/14, 0/22) leave the body zero.
struct StKaldoMessage {
    int32_t kind;
    int32_t sequence;
    uint8_t source[KALDO_MAC_SIZE];
    uint8_t destination[KALDO_MAC_SIZE];
    UKaldoBody body;
    int32_t fragmentMode; // bulk data replies: the bulk-transfer mode when decoded
    int32_t subtype;
};
static_assert(std::is_trivially_copyable<StKaldoMessage>::value, "messages are copied as one block");

// ---- Codec -------------------------------------------------------------------

// The codec has no members; all functions are static and may run on any
// thread. Process-wide state shared by every caller: the bulk-transfer mode
// and the fragment slots of the bulk data replies (see above), kept behind a
// lock.
class CKaldoCodec
{
public:
    CKaldoCodec() = default;
    ~CKaldoCodec() = default;

    // Encodes message into buffer (capacity bytes) and stores the total length,
    // padding included, in *length.
    //   0 success; 2 absent buffer, message or length, capacity <= 45, or a
    //   field out of range (value kind, index kind, data or octet length beyond
    //   its area, list counts, function data); -1 unknown (kind, subtype) or
    //   the buffer runs out.
    // Encoded are kind 0 subtypes 0, 2, 4, 6, 8, 12, 14; kind 2 subtypes 2, 4;
    // kind 3 subtype 0; kind 5 subtypes 0, 2; kind 8 subtypes 0, 2. Any kind
    // other than 2, 3, 5 and 8 is encoded with the kind-0 subtypes.
    static int pdu_encode(uint8_t *buffer, size_t capacity, const StKaldoMessage *message,
                          size_t *length);

    // Decodes payload (length bytes) into *message, which is zeroed first.
    //   0 success; -1 not a PDU of a known (kind, subtype): wrong outer tag,
    //   body identifier not APPLICATION constructed, unknown (kind, subtype) or
    //   trap id, a field with the wrong identifier, any length that runs past
    //   the payload, or a file or bulk data block longer than its area.
    // Nothing outside payload[0, length) is read. Bytes after the body are
    // ignored. A decoded extended-function reply owns a malloc'd element array.
    // Requests decode too (another manager's traffic): a parameter request
    // gets the first index kind of the shape on the wire (0, 1, 2 or 5), an
    // extended-function request leaves its function data unread (null).
    static int pdu_decode(StKaldoMessage *message, const uint8_t *payload, size_t length);

    // Element readers: *cursor points at the identifier (or, for
    // ber_decode_length, at the first length byte); *remaining counts the
    // bytes left. On success the cursor moves past the element and 0 is
    // returned; -1 as soon as a read would pass *remaining or the identifier is
    // not the expected one (the cursor is then left where it was).
    static int ber_decode_length(const uint8_t **cursor, size_t *remaining, size_t *length);
    // INTEGER (0x02): more than 8 content bytes keep the last 8, fewer are
    // sign-extended from the first content byte.
    static int ber_decode_integer(const uint8_t **cursor, size_t *remaining, int64_t *value);
    // OCTET STRING (0x04): copies at most capacity bytes into field (rest
    // zero-filled); *contentLength (optional) gets the full content length.
    static int ber_decode_octet_string(const uint8_t **cursor, size_t *remaining, uint8_t *field,
                                       size_t capacity, size_t *contentLength);
    // NULL (0x05) with length 0.
    static int ber_decode_null(const uint8_t **cursor, size_t *remaining);
    // Consumes one identifier byte when it equals identifier.
    static int ber_check_tag(const uint8_t **cursor, size_t *remaining, uint8_t identifier);

    // Element writers: write at *cursor, move it and lower *remaining; -1 when
    // the room runs out (nothing is written then).
    static int ber_write_tag(uint8_t **cursor, size_t *remaining, uint8_t identifier);
    // Short form below 128, 0x81 n below 256, else 0x82 high low (up to 65535).
    static int ber_write_length(uint8_t **cursor, size_t *remaining, size_t length);
    // Minimal big-endian bytes of the value as an unsigned 64-bit number, with
    // a leading 0x00 when the top bit of the first byte is set (-1: 9 bytes).
    static int ber_encode_integer(uint8_t **cursor, size_t *remaining, int64_t value);
    static int ber_encode_octet_string(uint8_t **cursor, size_t *remaining, const uint8_t *data,
                                       size_t length);
    static int ber_encode_null(uint8_t **cursor, size_t *remaining);
};

#endif // KALDO_CODEC_H
