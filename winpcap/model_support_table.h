#ifndef MODEL_SUPPORT_TABLE_H
#define MODEL_SUPPORT_TABLE_H

// Which parameter and extended-function ids each model group can serve, per
// operation. The request engine asks before every exchange and does not send
// a request that the target's model cannot serve. A model's group comes from
// the device-model table (CAddDeviceInfoManager::GetGroupId). Built once on
// first use and never changed afterwards, so any thread may read it.

#include <cstdint>

// One row of a group: an id and its flags (1 supported, 0 not). An id of 0
// marks an empty row.
struct StModelSupportRow {
    int32_t m_id;
    uint8_t m_get;
    uint8_t m_set;
    uint8_t m_execute;
    uint8_t m_reserved; // always 0
};

constexpr int kModelGroupCount = 21;          // groups 0..20; group 20 supports nothing
constexpr int kModelSupportRowsPerGroup = 120;
constexpr int kNoModelGroup = 21;             // the model has no group

// The kModelSupportRowsPerGroup rows of a group, or nullptr for a group
// outside 0..20.
const StModelSupportRow *GetModelSupportRows(int group);

// True when the group supports the operation for the id. Operations: 0 set
// with a value and 1 set to default read the set flag, 2 get the get flag,
// 3 execute the execute flag; any other operation, and a group outside
// 0..20 (kNoModelGroup included), give false.
bool IsGroupSupportParam(int group, int32_t id, int operation);

// The same for a device: its model number comes from the device information
// store (CDeviceInfoStore::GetModelNo) and its group from the device-model table.
// mac is 6 bytes. False for a null MAC and while no store is registered.
bool IsModelSupportParam(const unsigned char *mac, int32_t id, int operation);

#endif // MODEL_SUPPORT_TABLE_H
