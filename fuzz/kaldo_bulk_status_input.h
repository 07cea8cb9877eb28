#ifndef KALDO_BULK_STATUS_INPUT_H
#define KALDO_BULK_STATUS_INPUT_H

// Input format of the bulk status parser fuzzer, shared with the corpus
// replay. The input is read as a function selector and then a list of
// elements, so that the fuzzer steers the grammar directly (counts, kinds and
// where the list ends) instead of first having to find a well-formed PDU:
//   byte 0        which parser (modulo the number of parsers)
//   then, per element, one kind byte:
//     0 mod 4  INTEGER, the next 8 bytes little-endian (missing bytes are 0)
//     1 mod 4  OCTET STRING, one length byte, then that many bytes
//     2 mod 4  NULL
//     3 mod 4  ends this reply; the next reply is parsed into the same
//              record (a table sent in several parts)
// Crashes, sanitizer reports and an element array left behind count as
// findings.

#include "bulk_status_parsers.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace KaldoBulkStatusFuzz {

constexpr size_t kMaxElements = 4096;

struct Input {
    const uint8_t *data;
    size_t size;
    size_t pos = 0;
    bool AtEnd() const { return pos >= size; }
    uint8_t Byte() { return pos < size ? data[pos++] : 0; }
};

// The next reply's elements, until a reply separator or the end of the input.
inline std::vector<StKaldoElement> NextReply(Input &in)
{
    std::vector<StKaldoElement> elements;
    while (!in.AtEnd() && elements.size() < kMaxElements) {
        const uint8_t kind = in.Byte() % 4;
        if (kind == 3)
            break;
        if (kind == 0) {
            uint64_t v = 0;
            for (int i = 0; i < 8; ++i)
                v |= static_cast<uint64_t>(in.Byte()) << (8 * i);
            elements.push_back(StKaldoElement::FromInteger(static_cast<int64_t>(v)));
        } else if (kind == 1) {
            const size_t length = in.Byte();
            const size_t n = length <= in.size - in.pos ? length : in.size - in.pos;
            elements.push_back(StKaldoElement::FromOctets(in.data + in.pos, n));
            in.pos += n;
        } else {
            elements.push_back(StKaldoElement::Null());
        }
    }
    return elements;
}

template <typename Record>
int RunParts(Input &in, int (*parse)(StExtFuncReply &, Record &), bool *allParsed)
{
    Record record{};
    for (int part = 0; part < 64 && !in.AtEnd(); ++part) {
        const std::vector<StKaldoElement> elements = NextReply(in);
        StExtFuncReply reply{};
        reply.status = 0;
        if (!elements.empty()) {
            // The parsers free the array as the codec's decoder allocates it.
            reply.elements = static_cast<StKaldoElement *>(std::malloc(sizeof(StKaldoElement) * elements.size()));
            if (!reply.elements)
                return 0;
            std::memcpy(static_cast<void *>(reply.elements), elements.data(), sizeof(StKaldoElement) * elements.size());
        }
        reply.elementCount = static_cast<int32_t>(elements.size());
        if (parse(reply, record) != 0 && allParsed)
            *allParsed = false;
        if (reply.elements != nullptr || reply.elementCount != 0)
            return 1;
    }
    return 0;
}

} // namespace KaldoBulkStatusFuzz

// 0 when every reply's element array was released; 1 otherwise.
// *allParsed (optional) is cleared when a parser refused a reply.
inline int KaldoBulkStatusInput(const uint8_t *data, size_t size, bool *allParsed = nullptr)
{
    if (allParsed)
        *allParsed = true;
    if (size == 0)
        return 0;
    using namespace KaldoBulkStatusFuzz;
    Input in{data, size, 1};
    switch (data[0] % 9) {
    case 0: return RunParts(in, ParseStatusKaldoInfo, allParsed);
    case 1: return RunParts(in, ParseMirroringAll, allParsed);
    case 2: return RunParts(in, ParseSettingInfo, allParsed);
    case 3: return RunParts(in, ParseStackInfo, allParsed);
    case 4: return RunParts(in, ParseStatusPortAll, allParsed);
    case 5: return RunParts(in, ParseStatusPortAllV2, allParsed);
    case 6: return RunParts(in, ParseStatusPeripheralAll, allParsed);
    case 7: return RunParts(in, ParseVlanPortModeAll, allParsed);
    default: return RunParts(in, ParseVlanPortVlanAll, allParsed);
    }
}

#endif // KALDO_BULK_STATUS_INPUT_H
