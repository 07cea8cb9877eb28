#ifndef EVENT_CODE_TABLE_H
#define EVENT_CODE_TABLE_H

// The switches' general traps and the event codes they map to. The protocol
// layer turns a trap (trap number, level) into an event code with it; the
// common helpers answer from it whether an event code registers or ends a
// caution and whether it goes into the history.
//
// Rows come in pairs per trap number: the raising row, then (for most traps)
// the ending row. The codes are 0x20NN0000 (raising) and 0x20NN0001 (ending),
// where NN is the position of the pair in the table, not the trap number.

#include <cstddef>
#include <cstdint>

struct StTrapTableRow
{
    int32_t m_trapNumber;
    int32_t m_level;
    int32_t m_eventCode;
    uint8_t m_cautionFlag; // 1 the event registers a caution, 0 it removes one
    uint8_t m_historyFlag; // 1 the event is written to the history
};

constexpr std::size_t kTrapTableRowCount = 81;
extern const StTrapTableRow g_trapTable[kTrapTableRowCount];

// The first row whose event code equals code, or nullptr.
const StTrapTableRow *FindTrapTableRowByEventCode(int32_t code);

#endif // EVENT_CODE_TABLE_H
