#ifndef PARAM_TABLE_H
#define PARAM_TABLE_H

// The parameter table: every device setting or status the program reads or
// writes through Kaldo, by its text key, with the numeric id that goes on the
// wire, how its value and index are encoded, and how often a get or a set is
// retried. Built once, never changed, so any thread may read it.

#include <cstdint>
#include <string>

struct StParamTableEntry {
    std::string m_key;     // e.g. "firmware-revision"
    int32_t m_id;          // high byte: 0x01 system, 0x02 port, 0x03 MAC table, ...
    int32_t m_valueKind;   // KALDO_VALUE_INTEGER, KALDO_VALUE_OCTETS or KALDO_VALUE_NULL
    int32_t m_indexKind;   // shape of the index values on the wire (0..12)
    int32_t m_getRetries;  // further attempts after a silent get
    int32_t m_setRetries;  // further attempts after a silent set
};

constexpr int kParamTableRowCount = 102;

extern const StParamTableEntry g_paramTable[kParamTableRowCount];

// The row with that key / id, or nullptr.
const StParamTableEntry *FindParamByName(const std::string &key);
const StParamTableEntry *FindParamById(int32_t id);

#endif // PARAM_TABLE_H
