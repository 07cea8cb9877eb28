/*
 * Turns a decoded search reply into a fixed-size record and derives a stack's port counts from
 * that record. Taking a reply pulls one message from the transport and hands it to the conversion,
 * which splits the model text into unit names. The port count step later reads those names and the
 * multi-name flag, so it needs a record that has been filled first.
 */
#include "search_reply.h"

#include "tzn_result.h"
#include "tzn_standard_c_lib.h"
#include "winpcap_nif.h"

#include <QStringList>

#include <cstring>
#include <vector>

namespace {

constexpr size_t kTextMax = kSearchInfoNameSize - 1;

// Copies at most 64 bytes of text into a 65-byte field and terminates it.
void CopyText(char *field, const char *text, size_t length)
{
    const size_t n = length < kTextMax ? length : kTextMax;
    // Clearing the whole field first supplies the terminator for any length and leaves no bytes of
    // an earlier text behind a shorter one.
    std::memset(field, 0, kSearchInfoNameSize);
    if (n > 0)
        std::memcpy(field, text, n);
}

// The text of a zero-terminated field of the reply, never past the field.
size_t FieldLength(const char *field, size_t capacity)
{
    // A field filled to its last byte holds no NUL, so the length is returned and passed on
    // instead of relying on a terminator.
    const void *nul = std::memchr(field, '\0', capacity);
    return nul ? static_cast<size_t>(static_cast<const char *>(nul) - field) : capacity;
}

struct Word {
    const char *text;
    size_t length;
};

std::vector<Word> SplitAtSpaces(const char *text, size_t length)
{
    std::vector<Word> words;
    size_t start = 0;
    // The loop runs one step past the text so that the last word is closed too. Runs of spaces
    // give no empty words: "A  B" yields two.
    for (size_t i = 0; i <= length; ++i) {
        if (i == length || text[i] == ' ') {
            if (i > start)
                words.push_back({text + start, i - start});
            start = i + 1;
        }
    }
    return words;
}

} // namespace

int ConvertSearchReplyToSearchInfo(const StKaldoMessage &message, StNetworkSearchInfo *info)
{
    if (!info || message.kind != 0 || message.subtype != 1)
        return TZN_RET_INVALID_ARGUMENT;
    const StKaldoSearchReply &reply = message.body.searchReply;
    std::memcpy(info->agentMac, message.source, sizeof info->agentMac);
    std::memset(info->modelName, 0, sizeof info->modelName);
    std::memset(info->slotNames, 0, sizeof info->slotNames);
    info->multiName = 0;

    const size_t firstLength = FieldLength(reply.firstName, sizeof reply.firstName);
    const std::vector<Word> words = SplitAtSpaces(reply.firstName, firstLength);
    if (words.size() > 1) {
        info->multiName = 1;
        // Words after the fourth are dropped, and the model name is sought among the first four
        // only. If all of them are "None", it stays empty.
        for (size_t i = 0; i < words.size() && i < static_cast<size_t>(kSearchInfoSlotCount); ++i) {
            const Word &w = words[i];
            CopyText(info->slotNames[i], w.text, w.length);
            const bool none = w.length == 4 && std::memcmp(w.text, "None", 4) == 0;
            if (!none && info->modelName[0] == '\0')
                CopyText(info->modelName, w.text, w.length);
        }
    } else {
        CopyText(info->modelName, reply.firstName, firstLength);
    }
    CopyText(info->systemName, reply.secondName, FieldLength(reply.secondName, sizeof reply.secondName));

    static_assert(sizeof info->neighbourMacs == sizeof reply.macs, "the reply's MAC slots fit the record");
    std::memcpy(info->neighbourMacs, reply.macs, sizeof info->neighbourMacs);
    // The count comes from the reply, so it is limited to 0..800 before anyone uses it as a loop
    // bound over neighbourMacs; -1 becomes 0 and 900 becomes 800.
    int32_t count = reply.macCount;
    if (count < 0)
        count = 0;
    if (count > kSearchInfoMacMax)
        count = kSearchInfoMacMax;
    info->neighbourCount = count;
    return 0;
}

int TakeNetworkSearchReply(CWinPcapNIF *nif, int32_t searchSequence, StNetworkSearchInfo *info)
{
    if (!nif || !info)
        return TZN_RET_INVALID_ARGUMENT;
    // A message is large; keep it off the caller's stack.
    std::vector<StKaldoMessage> message(1);
    const int result = nif->GetSearchReply(message.data(), searchSequence);
    if (result != TZN_RET_SEARCH_REPLY_TAKEN)
        return result;
    ConvertSearchReplyToSearchInfo(message[0], info);
    return TZN_RET_SEARCH_REPLY_TAKEN;
}

void GetStackPortCountListFromSearchInfo(const StNetworkSearchInfo &info, QList<int> &counts,
                                         QList<int> &offsets)
{
    QStringList names;
    for (const char *slot : info.slotNames) {
        names.append(ConvertDeviceTextToString(slot, kSearchInfoNameSize));
    }
    CalcStackPortCountList(nullptr, names, info.multiName, counts, offsets);
}
