#include "ext_func_readers.h"

#include "device_info_store.h"
#include "main_window_services.h"
#include "network_controller.h"
#include "port_status_word.h"
#include "tzn_standard_c_lib.h"

namespace {

constexpr int kTableCount = 3;
// Bits 0-2 of the low byte of the fourth function value: which unit status
// tables the switch answers.
constexpr int kTableMaskValue = 3;
constexpr qint32 kTableMaskBits = 0x07;
// Bit 4 of the low byte of the thirteenth function value: the version-2 read.
constexpr int kV2FlagValue = 12;
constexpr qint32 kV2FlagBit = 0x10;

bool Reach(CDeviceInfoStore **store, CNetworkController **controller)
{
    CMainWindowServices *services = CMainWindowServices::GetServices();
    if (!services)
        return false;
    *store = services->GetDeviceInfoStore();
    *controller = services->GetCNetworkController();
    return *store && *controller;
}

} // namespace

int ExtFunc_GetStatusPortAll(const QByteArray &mac)
{
    CDeviceInfoStore *store = nullptr;
    CNetworkController *controller = nullptr;
    if (!Reach(&store, &controller))
        return -1;
    StModelDataInfo record;
    store->GetModelDataInfo(mac, record);
    const qint32 mask = record.GetFuncInfo().GetValue(kTableMaskValue) & kTableMaskBits;

    // The mask first: a switch without tables gets no request at all (the
    // support check may read the firmware revision from the device).
    uint8_t macBytes[6];
    if (mask == 0 || ConvertByteArrayToMacBytes(mac, macBytes) != 0
        || !controller->IsSupportExFunction(mac, "status-port-all", 2))
        return -1;

    StUnitStatusTable tables[kTableCount];
    for (int k = 0; k < kTableCount; ++k) {
        if ((mask & (1 << k)) == 0)
            continue;
        StBulkPortAll answer;
        const int ret = controller->GetStatusPortAll(macBytes, &answer, 1, k);
        if (ret != 0) {
            TZN_LOG_ERR(QStringLiteral("GetStatusPortAll"), ret);
            return -1;
        }
        ConvertExtFuncToUnitStatusTable(answer, tables[k]);
    }
    // Stored only when every table asked for was read, and only the tables:
    // the exchanges take a while, and other threads may have changed the
    // rest of the detail record meanwhile.
    store->SetModelDetailUnitStatusTables(mac, mask, tables[0], tables[1], tables[2]);
    return 0;
}

int ExtFunc_GetStatusPortAllV2_AttributeID4(const QByteArray &mac, int a, int b, int c, int d,
                                           const QList<int> &attributeIds, StBulkPortAllV2 *answer)
{
    CDeviceInfoStore *store = nullptr;
    CNetworkController *controller = nullptr;
    if (!answer || !Reach(&store, &controller))
        return -1;
    StModelDataInfo record;
    store->GetModelDataInfo(mac, record);
    const bool served = (record.GetFuncInfo().GetValue(kV2FlagValue) & kV2FlagBit) != 0;

    uint8_t macBytes[6];
    if (!served || ConvertByteArrayToMacBytes(mac, macBytes) != 0
        || !controller->IsSupportExFunction(mac, "status-port-all", 2))
        return -1;

    StStatusPortAllV2Request selector;
    selector.m_words = {{2, 4, a, b, c, d}};
    for (int id : attributeIds)
        selector.m_attributeIdList.append(id);
    const int ret = controller->GetStatusPortAllV2Id4(macBytes, answer, selector);
    if (ret != 0) {
        TZN_LOG_ERR(QStringLiteral("GetStatusPortAllV2Id4"), ret);
        return -1;
    }
    return 0;
}
