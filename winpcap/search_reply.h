#ifndef SEARCH_REPLY_H
#define SEARCH_REPLY_H

// One agent's answer to a network search (StNetworkSearchInfo) and its
// conversion from a decoded search reply (kind 0 subtype 1).

#include "kaldo_codec.h"

#include <QList>

#include <cstdint>

class CWinPcapNIF;

constexpr int kSearchInfoNameSize = 65;   // 64 bytes of text and the NUL
constexpr int kSearchInfoSlotCount = 4;   // unit model names of a stack
constexpr int kSearchInfoMacMax = 800;

struct StNetworkSearchInfo {
    uint8_t agentMac[6];                                    // the reply's source MAC
    char modelName[kSearchInfoNameSize];                    // zero-terminated
    char systemName[kSearchInfoNameSize];                   // zero-terminated
    char slotNames[kSearchInfoSlotCount][kSearchInfoNameSize]; // words of a multi-word model text; "None" marks an empty slot
    int32_t multiName;                                      // 1 when the model text held more than one word
    uint8_t neighbourMacs[kSearchInfoMacMax][6];            // the reply's MAC list, in order
    int32_t neighbourCount;                                 // 0..800
};

// Fills *info from a decoded search reply: the agent MAC, the model name (a
// multi-word text gives the slot names and the first word that is not "None"),
// the system name and the neighbour MACs. Texts keep at most 64 bytes.
// 2 when info is absent or message is not a search reply; else 0.
int ConvertSearchReplyToSearchInfo(const StKaldoMessage &message, StNetworkSearchInfo *info);

// Takes the next reply to the search with this sequence from the transport
// (replies to older searches are discarded there) and fills *info:
// 0x50030000 taken, 0x50030001 none left, 2 for an absent argument.
int TakeNetworkSearchReply(CWinPcapNIF *nif, int32_t searchSequence, StNetworkSearchInfo *info);

// The per-unit port counts and their running totals of the agent's stack
// from a search reply: its four unit model names (each up to its first NUL)
// and, as the stack status, its multi-name flag.
void GetStackPortCountListFromSearchInfo(const StNetworkSearchInfo &info, QList<int> &counts,
                                         QList<int> &offsets);

#endif // SEARCH_REPLY_H
