// From the item edit dialog's packed port value to the value the settings
// thread compares with the window's records and sends: switch codes where
// the dialog holds choice positions.

#include "grv8675_setting.h"

#include "setting_item_tables.h"

#include <algorithm>

namespace {

constexpr int kModelGrv8675_24G = 15;
constexpr int kQosCombinationMessage = 13;

// A record whose every field is "not read", so the thread compares only
// what the edit sets.
nowData_Port UnreadPortRecord()
{
    nowData_Port record;
    ClearPortData(&record);
    return record;
}

// Shaping or policing choice (0 off, 1..9 the rates) to the speed code.
int RateCode(int choice)
{
    if (choice <= 0)
        return -1;
    return choice - 1 >= 9 ? -2 : choice - 1;
}

bool ValidCode(int code)
{
    return code != -1 && code != -2;
}

bool QosValue(const QList<int> &choices, const StPortEditContext &ctx, QosSetval *q, int *message)
{
    const int p = ctx.port - 1;
    const int dscp = choices.value(0, -1);
    q->dscpRemarking = dscp;
    DscpValueToTypeClass(dscp, &q->dscpType, &q->dscpClass);
    int group = -1;
    int shapingCode = -1;
    int policingCode = -1;
    if (ctx.modelIndex == kModelGrv8675_24G) {
        const int shaping = choices.value(1, -1);
        const int policing = choices.value(2, -1);
        q->shaping = shaping;
        q->policing = policing;
        shapingCode = RateCode(shaping);
        policingCode = RateCode(policing);
        const bool shapingValid = ValidCode(shapingCode);
        const bool policingValid = ValidCode(policingCode);
        if (shapingValid && policingValid && RateCodeGroup(shapingCode) != RateCodeGroup(policingCode)) {
            *message = kQosCombinationMessage;
            return false;
        }
        group = shapingValid ? RateCodeGroup(shapingCode) : policingValid ? RateCodeGroup(policingCode) : 3;
        const bool eitherValid = shapingValid || policingValid;
        bool wideStored = false;
        const int ports = std::min(std::max(ctx.portCount, 0), kSettingMaxPorts);
        for (int k = 0; ctx.current && k < ports; ++k) {
            if (k == p)
                continue;
            bool skip = false;
            for (const int stored : {ctx.current->txShaping[k], ctx.current->rxPolicing[k]}) {
                if (skip)
                    break;
                if (stored >= 10) {
                    wideStored = true;
                    skip = true;   // the port's other value is not looked at
                    continue;
                }
                if (stored >= 1 && stored <= 9 && RateCodeGroup(stored - 1) != group) {
                    if (eitherValid) {
                        *message = kQosCombinationMessage;
                        return false;
                    }
                    // The unit is the switch's, for every port: with no
                    // rate of its own the edit keeps the one the other
                    // ports' rates are in. (The remembered group alone
                    // would be 3 in a window that has not seen an edit,
                    // and would change every other port's rate.)
                    group = RateCodeGroup(stored - 1);
                }
            }
        }
        if (ctx.rateUnit)
            *ctx.rateUnit = group;
        if (shapingCode == -2 || policingCode == -2 || wideStored)
            group = -1;
        q->shapingSpeed = shapingCode;
        q->policingSpeed = policingCode;
    }
    q->speedUnit = group;
    return true;
}

} // namespace

bool ToThreadValue(int item, const QVariant &packed, const StPortEditContext &ctx, QVariant *request, int *message)
{
    *message = 0;
    const int p = ctx.port - 1;
    if (p < 0 || p >= kSettingMaxPorts || !request)
        return false;
    switch (item) {
    case PORT_ITEM_PORT_ACTION: {
        const QList<int> v = packed.value<QList<int>>();
        if (v.size() < 8)
            return false;
        nowData_Port record = UnreadPortRecord();
        record.portUse[p] = v.at(0);
        record.autoCrossover[p] = v.at(1);
        // The switch counts from 1 for "auto". A speed the combo box does
        // not offer selects no entry: it is kept, not sent as 0.
        record.speed[p] = v.at(2) >= 0 ? v.at(2) + 1 : ctx.current ? ctx.current->speed[p] : -1;
        record.speedDownshift[p] = v.at(3);
        record.flowControl[p] = v.at(4);
        record.loopDetect[p] = v.at(5);
        record.blockKaldoFrames[p] = v.at(6);
        record.blockOtherFrames[p] = v.at(7);
        request->setValue(record);
        return true;
    }
    case PORT_ITEM_DSCP_REMARKING: {
        QosSetval q;
        if (!QosValue(packed.value<QList<int>>(), ctx, &q, message))
            return false;
        request->setValue(q);
        return true;
    }
    case PORT_ITEM_VLAN_MODE: {
        nowData_Port record = packed.value<nowData_Port>();
        StPortVlanEntry &e = record.vlan[p];
        if (ctx.family == 0) {
            // The dialog's order is hybrid, access, trunk; the record's is
            // access 0, trunk 1, hybrid 2.
            static const int kRecordMode[3] = {2, 0, 1};
            e.mode = e.mode >= 0 && e.mode <= 2 ? kRecordMode[e.mode] : -1;
        }
        request->setValue(record);
        return true;
    }
    case PORT_ITEM_MULTIPLE_VLAN_GROUP:
        request->setValue(packed.value<QList<int>>());
        return true;
    case PORT_ITEM_TX_FRAME_COUNTER: {
        const QList<int> v = packed.value<QList<int>>();
        const int n = std::min(std::max(ctx.frameCounterCount, 0), kSettingCounterSlots);
        if (v.size() < 2 * n)
            return false;
        nowData_Port record = UnreadPortRecord();
        for (int j = 0; j < n; ++j) {
            const int tx = v.at(j);
            // "drops", "collisions" and "cfi-drop" have codes 26 to 28.
            record.txCounterType[p][j] = tx >= 18 && tx <= 20 ? tx + 8 : tx;
            record.rxCounterType[p][j] = v.at(n + j);
        }
        request->setValue(record);
        return true;
    }
    case PORT_ITEM_POE_CLASS: {
        const int index = packed.toInt();
        // No choice (a class that was not read) keeps the stored one.
        const int code = index == 0 ? 0
            : index == 1            ? kPoeClassCode3
            : index == 2            ? kPoeClassCode4
            : ctx.current           ? ctx.current->poeClass[p]
                                    : -1;
        request->setValue(code);
        return true;
    }
    case PORT_ITEM_POE_SUPPLY:
        request->setValue(packed.toInt() != 0 ? 1 : 0);
        return true;
    default:
        return false;
    }
}
