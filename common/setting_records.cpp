/*
 * Brings switch and port setting records into one of two states: cleared, where the port arrays
 * hold -1, or default, where most fields get concrete values and a few depend on the model index.
 * The constructors produce the cleared state, so a record is defined before anything is read into
 * it. The remaining helpers sort, search and convert plain values and keep no state. The code
 * converters answer -2 for input they cannot map, which stays distinct from the -1 of a cleared
 * field.
 */
#include "setting_records.h"

#include <algorithm>

namespace {

constexpr int kModelGrv8675_24G = 15;
constexpr int kModelGrv8675_8PoE = 16;

void Fill(int *values, int count, int value)
{
    std::fill(values, values + count, value);
}

} // namespace

nowData_Switch::nowData_Switch()
{
    Fill(mirroringSource, kSettingMaxPorts, -1);
}

nowData_Port::nowData_Port()
{
    // ClearPortData has to fill the fields one by one: assigning a fresh nowData_Port there, as
    // ClearSwitchData does with its type, would call this constructor again without end.
    ClearPortData(this);
}

void ClearSwitchData(nowData_Switch *data)
{
    if (!data)
        return;
    *data = nowData_Switch();
}

void ClearPortData(nowData_Port *data)
{
    if (!data)
        return;
    // A per-port array missing from this list would keep its old values through a clear.
    for (int *array : {data->portUse, data->autoCrossover, data->speed, data->speedDownshift, data->flowControl,
                       data->loopDetect, data->blockKaldoFrames, data->blockOtherFrames, data->dscpRemarking,
                       data->txShaping, data->rxPolicing, data->poeClass, data->poeSupply})
        Fill(array, kSettingMaxPorts, -1);
    for (int p = 0; p < kSettingMaxPorts; ++p) {
        data->vlan[p] = StPortVlanEntry();
        Fill(data->multipleVlan[p], kSettingMultipleVlanGroups, -1);
        Fill(data->txCounterType[p], kSettingCounterSlots, -1);
        Fill(data->rxCounterType[p], kSettingCounterSlots, -1);
    }
}

void ResetSwitchDataToDefault(nowData_Switch *data, int modelIndex)
{
    if (!data)
        return;
    data->name.clear();
    data->powerSaveMode = 1;
    data->loopDetectCount = 3;
    data->loopDetectAction = 0;
    data->loopDetectRecoveryTime = 300;
    data->mirroringUse = 0;
    // Model index 15 mirrors to port 24, every other index to port 8.
    data->mirroringDestPort = modelIndex == kModelGrv8675_24G ? 24 : 8;
    Fill(data->mirroringSource, kSettingMaxPorts, 1);
}

void ResetPortDataToDefault(nowData_Port *data, int modelIndex)
{
    if (!data)
        return;
    static const int kTx[kSettingCounterSlots] = {0, 13, 2, 12, 19};
    static const int kRx[kSettingCounterSlots] = {0, 13, 2, 12, 20};
    // Fills all kSettingMaxPorts slots, whatever the model's port count.
    for (int p = 0; p < kSettingMaxPorts; ++p) {
        data->portUse[p] = data->autoCrossover[p] = data->speed[p] = data->speedDownshift[p] = 1;
        data->flowControl[p] = 0;
        data->loopDetect[p] = 2;
        data->blockKaldoFrames[p] = data->blockOtherFrames[p] = data->dscpRemarking[p] = 0;
        data->txShaping[p] = data->rxPolicing[p] = 0;
        data->vlan[p].mode = 0;
        data->vlan[p].access = vlanData{1, 1, QStringLiteral("default"), 0};
        data->vlan[p].vlanList.clear();
        std::copy(kTx, kTx + kSettingCounterSlots, data->txCounterType[p]);
        std::copy(kRx, kRx + kSettingCounterSlots, data->rxCounterType[p]);
        Fill(data->multipleVlan[p], kSettingMultipleVlanGroups, 0);
        // p counts from 0, so on this model ports 1, 3, 5 and 7 get code 4 and ports 2, 4, 6 and 8
        // get code 3. For other models poeClass keeps its previous value, as poeSupply does for
        // every model.
        if (modelIndex == kModelGrv8675_8PoE && p < 8)
            data->poeClass[p] = (p % 2 == 0) ? kPoeClassCode4 : kPoeClassCode3;
    }
}

void SortVlanList(QList<vlanData> *list)
{
    if (!list)
        return;
    // Stable, so entries with the same VLAN ID keep their relative order; duplicates are not
    // removed.
    std::stable_sort(list->begin(), list->end(),
                     [](const vlanData &a, const vlanData &b) { return a.vlanId < b.vlanId; });
}

bool ContainsValue(int value, const int *values, int count)
{
    if (!values)
        return false;
    // A negative count is taken as 0, which gives an empty range instead of an end before the
    // start.
    return std::find(values, values + std::max(count, 0), value) != values + std::max(count, 0);
}

int DscpTypeClassToValue(int type, int dscpClass)
{
    if (type == 0)
        return 0;
    // The scale is reversed: class 1 becomes 4 and class 4 becomes 1. Type 0 has already returned
    // 0 whatever the class.
    if (type == 1 && dscpClass >= 1 && dscpClass <= 4)
        return 5 - dscpClass;
    return -2;
}

void DscpValueToTypeClass(int value, int *type, int *dscpClass)
{
    // Inverse of DscpTypeClassToValue for 0 to 4: value 3 gives type 1, class 2, which converts
    // back to 3. Anything else, -1 and -2 included, reads as type 0, class 0.
    const bool remark = value >= 1 && value <= 4;
    if (type)
        *type = remark ? 1 : 0;
    if (dscpClass)
        *dscpClass = remark ? 5 - value : 0;
}

int RateCodeGroup(int code)
{
    if (code == 0 || code == 1)
        return 0;
    if (code >= 2 && code <= 4)
        return 1;
    if (code >= 5 && code <= 7)
        return 2;
    if (code == 8)
        return 3;
    // Reached by a cleared -1 and by codes from 9 up, so test the result before using it as an
    // index.
    return -2;
}

void RegisterSettingMetaTypes()
{
    // Queued connections look argument types up by name, so this has to run before the first one
    // that carries these types.
    qRegisterMetaType<nowData_Switch>("nowData_Switch");
    qRegisterMetaType<nowData_Port>("nowData_Port");
    qRegisterMetaType<vlanData>("vlanData");
    qRegisterMetaType<InitReqSetval>("InitReqSetval");
    qRegisterMetaType<QosSetval>("QosSetval");
    qRegisterMetaType<StPortVlanEntry>("StPortVlanEntry");
    qRegisterMetaType<StMirroringAll>("StMirroringAll");
    qRegisterMetaType<QList<int>>("QList<int>");
    qRegisterMetaType<QList<vlanData>>("QList<vlanData>");
}
