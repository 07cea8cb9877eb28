#ifndef KALDO_SEARCH_REPLY_INPUT_H
#define KALDO_SEARCH_REPLY_INPUT_H

// The search-reply conversion property, shared by its fuzzer and the corpus
// replay. Each input is used twice: as a PDU, which the decoder turns into a
// search reply when it is one, and as the raw bytes of a decoded search reply
// (names without their terminator, any MAC count), which the decoder itself
// would never hand on.
// Every record filled must keep its texts terminated inside their fields and
// its MAC count within 0..800.

#include "kaldo_codec.h"
#include "kaldo_pdu_reencode.h"
#include "search_reply.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace KaldoSearchReplyFuzz {

inline bool Holds(const StNetworkSearchInfo &info)
{
    auto terminated = [](const char *field) { return std::memchr(field, '\0', kSearchInfoNameSize) != nullptr; };
    bool ok = terminated(info.modelName) && terminated(info.systemName);
    for (const auto &slot : info.slotNames)
        ok = ok && terminated(slot);
    ok = ok && info.neighbourCount >= 0 && info.neighbourCount <= kSearchInfoMacMax;
    ok = ok && (info.multiName == 0 || info.multiName == 1);
    return ok;
}

} // namespace KaldoSearchReplyFuzz

// 0 when the property holds for both readings of the input; 1 otherwise.
inline int KaldoSearchReplyInput(const uint8_t *data, size_t size)
{
    using KaldoSearchReplyFuzz::Holds;
    std::unique_ptr<StKaldoMessage> message(new StKaldoMessage);
    std::unique_ptr<StNetworkSearchInfo> info(new StNetworkSearchInfo);

    if (CKaldoCodec::pdu_decode(message.get(), data, size) == 0) {
        std::memset(static_cast<void *>(info.get()), 0, sizeof *info);
        const bool converted = ConvertSearchReplyToSearchInfo(*message, info.get()) == 0;
        KaldoReleaseDecoded(*message);
        if (converted && !Holds(*info))
            return 1;
    }

    std::memset(static_cast<void *>(message.get()), 0, sizeof *message);
    message->kind = 0;
    message->subtype = 1;
    StKaldoSearchReply &reply = message->body.searchReply;
    if (size > 0)
        std::memcpy(&reply, data, size < sizeof reply ? size : sizeof reply);
    std::memset(static_cast<void *>(info.get()), 0, sizeof *info);
    if (ConvertSearchReplyToSearchInfo(*message, info.get()) != 0 || !Holds(*info))
        return 1;
    return 0;
}

#endif // KALDO_SEARCH_REPLY_INPUT_H
