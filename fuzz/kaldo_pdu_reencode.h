#ifndef KALDO_PDU_REENCODE_H
#define KALDO_PDU_REENCODE_H

// Property shared by the fuzzer and the corpus replay: a request body that
// decodes must encode again and decode to the very same record.

#include "kaldo_codec.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// 0 when the property holds or does not apply; 1 when the decoded record
// does not encode; 2 when the re-encoded PDU does not decode to the same record.
inline int KaldoCheckReencode(const StKaldoMessage &decoded)
{
    const int32_t kind = decoded.kind;
    const int32_t subtype = decoded.subtype;
    bool encodable = false;
    switch (kind) {
    case 0:
        encodable = subtype == 0 || subtype == 2 || subtype == 4 || subtype == 6 || subtype == 8
                    || subtype == 12 || subtype == 14;
        break;
    case 2:
        encodable = subtype == 2 || subtype == 4;
        break;
    case 3:
        encodable = subtype == 0;
        break;
    case 5: case 8:
        encodable = subtype == 0 || subtype == 2;
        break;
    default:
        break;
    }
    if (!encodable)
        return 0;

    std::vector<uint8_t> buffer(4096);
    size_t length = 0;
    if (CKaldoCodec::pdu_encode(buffer.data(), buffer.size(), &decoded, &length) != 0)
        return 1;
    std::unique_ptr<StKaldoMessage> again(new StKaldoMessage);
    if (CKaldoCodec::pdu_decode(again.get(), buffer.data(), length) != 0)
        return 2;
    return std::memcmp(again.get(), &decoded, sizeof decoded) == 0 ? 0 : 2;
}

// Releases what a decoded record owns.
inline void KaldoReleaseDecoded(StKaldoMessage &message)
{
    if (message.kind == 3 && message.subtype == 1) {
        std::free(message.body.extFuncReply.elements);
        message.body.extFuncReply.elements = nullptr;
    }
}

#endif // KALDO_PDU_REENCODE_H
