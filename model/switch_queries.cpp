// The switch queries: common information (names, addresses, firmware,
// peripherals) and the per-port detail (link, PoE, combo and SFP state).
// Every device request runs without a store lock; each result is stored
// through the store's own setters, which find the record again.

#include "model_info.h"

#include "add_device_info.h"
#include "bulk_status_records.h"
#include "ext_func_readers.h"
#include "main_window_services.h"
#include "network_controller.h"
#include "network_manager.h"
#include "port_status_word.h"
#include "query_support.h"
#include "tzn_standard_c_lib.h"

#include <QDateTime>
#include <QMutexLocker>

using query::Aborted;
using query::LogFailure;

namespace {

const char kCommonName[] = "CModelInfo::GetSwCommonInfo";
const char kDetailName[] = "CModelInfo::GetSwDetailInfo";

// A switch that never ends its fan list is not asked for ever.
constexpr int kMaxFans = 16;

// The status-port-all tables a switch announces: bits 0-2 of its fourth
// setting value.
constexpr int kTableMaskValue = 3;
constexpr int kTableMaskBits = 0x07;
// The fifth setting value is 1 when the switch answers status-peripheral-all.
constexpr int kPeripheralAllValue = 4;

// A PoE status between these bounds means the port supplies power.
bool IsSupplyingPoeStatus(int status)
{
    // Both ranges are inclusive. The fixed values this file stores itself, 0, 15 and 17, lie
    // outside them, so a port with one of these gets no class and no power read.
    return (status >= 2 && status <= 6) || (status >= 18 && status <= 21);
}

// (port, value) pairs of every word of a unit status table; the word at
// position j of a unit's list belongs to port base(unit) + 1 + j.
template <class Fn>
void ForEachPortWord(const StUnitStatusTable &table, Fn fn)
{
    // The position in the list is the port number, so a unit's words must stay complete and in
    // order. If a unit's base is 200, positions 0 and 1 give ports 201 and 202. An empty list
    // yields no call for that unit.
    for (const StUnitStatusEntry &unit : table.m_unitList) {
        const int base = ConvertStackIdToPortBase(unit.m_unitId);
        for (int j = 0; j < unit.m_listA.size(); ++j)
            fn(base + 1 + j, static_cast<quint32>(unit.m_listA.at(j)));
    }
}

// The value of the first pair for the port; 0 when there is none.
int FirstValue(const QList<QPair<int, int>> &list, int port, bool *found = nullptr)
{
    // The first match wins if a port is listed twice. A missing port and a stored value of 0 both
    // return 0, and only the found flag tells them apart.
    for (const QPair<int, int> &pair : list) {
        if (pair.first == port) {
            if (found)
                *found = true;
            return pair.second;
        }
    }
    if (found)
        *found = false;
    return 0;
}

} // namespace

// Every value is read into locals first and stored in one go near the end. A failed or interrupted
// step therefore returns -1 with the record untouched, not half updated.
int CModelInfo::GetSwCommonInfo(const TznThreadFlag *stop, const TznThreadFlag *request, const QByteArray &mac)
{
    // ControllerFor hands back the controller and also fills these six bytes, which every request
    // below uses as its target. They must not be read when it returns null.
    uint8_t macBytes[6];
    CNetworkController *controller = query::ControllerFor(mac, macBytes);
    if (!controller)
        return -1;

    // A local copy, used only for the setting values that choose between the bulk and the single
    // peripheral requests.
    StModelDataInfo record;
    GetModelDataInfo(mac, record);
    const StModelFuncInfo func = record.GetFuncInfo();

    char systemName[query::kTextFieldSize] = {};
    int ret = controller->GetSystemName(macBytes, systemName, sizeof systemName);
    if (query::StepEnds(ret, kCommonName, __LINE__, "GetSystemName", stop, request))
        return -1;
    QString ipAddress;
    ret = controller->GetIPAddress(macBytes, &ipAddress);
    if (query::StepEnds(ret, kCommonName, __LINE__, "GetIPAddress", stop, request))
        return -1;
    char serial[query::kTextFieldSize] = {};
    ret = controller->GetSerialNumber(macBytes, serial, sizeof serial);
    if (query::StepEnds(ret, kCommonName, __LINE__, "GetSerialNumber", stop, request))
        return -1;
    char firmware[query::kTextFieldSize] = {};
    ret = controller->GetFirmwareRevision(macBytes, firmware, sizeof firmware, 0);
    if (query::StepEnds(ret, kCommonName, __LINE__, "GetFirmwareRevision", stop, request))
        return -1;
    int32_t energySaving = 0;
    ret = controller->GetEnergySaving(macBytes, &energySaving);
    if (query::StepEnds(ret, kCommonName, __LINE__, "GetEnergySaving", stop, request))
        return -1;

    QList<StPeripheralInfo> peripherals;
    // One bulk answer replaces the separate fan status, fan speed and temperature requests. Both
    // branches fill the same list type, so the store call below need not know which one ran.
    if (func.GetValue(kPeripheralAllValue) == 1) {
        StStatusPeripheralAllRequest selector;
        selector.m_first = 1;
        selector.m_second = 1;
        selector.m_idList.append(0);
        StBulkPeripheralAll answer;
        ret = controller->GetStatusPeripheralAll(macBytes, selector, &answer);
        if (query::StepEnds(ret, kCommonName, __LINE__, "GetStatusPeripheralAll", stop, request))
            return -1;
        ConvertExtFuncToPeripheralInfo(&answer, &peripherals);
    } else {
        // Without the bulk answer, the single readings are packed into one entry for unit 1.
        StPeripheralInfo fans;
        fans.m_unitId = 1;
        int32_t fanStatus = 0;
        ret = controller->GetFanStatus(macBytes, &fanStatus);
        if (query::StepEnds(ret, kCommonName, __LINE__, "GetFanStatus", stop, request))
            return -1;
        fans.m_state = fanStatus;
        // The fan count is not known beforehand, so fans are asked in turn until one is missing.
        // If fans 1 and 2 answer and fan 3 returns 2, the list holds two pairs and the query goes
        // on with the temperature.
        for (int fan = 1; fan <= kMaxFans; ++fan) {
            int32_t rpm = 0;
            ret = controller->GetFanRpm(macBytes, fan, &rpm);
            // This test has to come before StepEnds: a reply of 2 ends only the fan list here, not
            // the whole query.
            if (ret == 2)
                break; // no such fan: the end of the list
            if (query::StepEnds(ret, kCommonName, __LINE__, "GetFanRpm", stop, request))
                return -1;
            // A speed of -1 also ends the list. It must be caught before the cast below, which
            // would turn it into 65535.
            if (rpm == -1)
                break;
            fans.m_slotValueList.append(qMakePair(fan, static_cast<quint16>(rpm)));
        }
        int32_t temperature = 0;
        ret = controller->GetTemperature(macBytes, &temperature);
        if (query::StepEnds(ret, kCommonName, __LINE__, "GetTemperature", stop, request))
            return -1;
        fans.m_level = temperature;
        fans.m_code = 0;
        peripherals.append(fans);
    }

    int32_t lagType = 0;
    ret = controller->GetLingAggregationType(macBytes, &lagType);
    if (query::StepEnds(ret, kCommonName, __LINE__, "GetLingAggregationType", stop, request))
        return -1;

    // The length is fixed to kTextFieldSize because the lambda sees only a pointer. Each buffer
    // passed to it must be declared with that size, as the three above are.
    const auto text = [](const char *field) { return ConvertDeviceTextToString(field, query::kTextFieldSize); };
    SetModelDataSwDetailInfo(mac, text(systemName), ipAddress, text(serial), text(firmware),
                             energySaving, peripherals, lagType);

    // The signals follow the store call, so a receiver that reads the record finds the new values.
    // Devices that are not selected are updated without any signal.
    if (mac == query::SelectedMac()) {
        if (CMainWindowServices *services = query::Services()) {
            OutputDebugLog(QStringLiteral("** [Emit] NotifyDetailDevInfoUpdate *****"));
            services->EmitNotifyDetailDevInfoUpdate();
            OutputDebugLog(QStringLiteral("** [Emit] NotifyConnectPortInfoUpdate *****"));
            services->EmitNotifyConnectPortInfoUpdate();
        }
    }
    return 0;
}

// Finds or creates the record and writes only when something differs. The two flags carry the
// outcome out of the locked block, because the address signal and the model number lookup must run
// without the mutex.
int CModelInfo::SetModelDataSwDetailInfo(const QByteArray &mac, const QString &systemName, const QString &ipAddress,
                                         const QString &serialNo, const QString &firmwareRevision, int energySaving,
                                         const QList<StPeripheralInfo> &peripherals, int lagType)
{
    // Built with the same setters as the stored detail, so both sides of the comparison below have
    // gone through the same conversions.
    StModelDetailInfo received;
    received.SetIpAddr(ipAddress);
    received.SetSerialNo(serialNo);
    received.SetFirmwareRevision(firmwareRevision);
    received.SetEnergySaving(energySaving);
    received.m_peripheralList = peripherals;
    received.SetLinkAggregationType(lagType);

    // Stays false for a newly appended record: a first address is not a change and raises no
    // signal.
    bool ipChanged = false;
    bool detailStored = false;
    {
        // The lock ends with this block. Finding the record and changing it must happen under one
        // lock, or the position could point at another record by the time of the write.
        QMutexLocker lock(&m_mutexModelDataInfo);
        int position = 0;
        if (!FindModelDataInfo(mac, position)) {
            StModelDataInfo record;
            record.SetMacAddr(mac);
            record.SetUpdateTime(QDateTime::currentDateTime());
            record.SetSystemName(systemName);
            record.SetDetailInfo(received);
            m_modelDataInfoList.append(record);
            // A new record has no model number worked out from its serial number yet, so it counts
            // as stored detail and gets the lookup after the block.
            detailStored = true;
        } else {
            // This reference points into the list itself and is valid only while the mutex is
            // held, since an append elsewhere may move the elements.
            StModelDataInfo &record = m_modelDataInfoList[position];
            bool nameChanged = false;
            if (record.GetSystemName() != systemName) {
                record.SetSystemName(systemName);
                nameChanged = true;
            }
            // The stored detail is copied, changed field by field and put back. Storing the
            // received object instead would lose what it does not carry, such as the unit status
            // tables that the port query reads from the same detail.
            StModelDetailInfo detail = record.GetDetailInfo();
            // Compared before the setters below run, while the copy still holds the old address.
            ipChanged = detail.GetIpAddr() != ipAddress;
            // A serial number of "@" is stored as "": compared as stored, so
            // such a switch is not rewritten on every read.
            if (IsModelDetailChanged(detail, received)) {
                detail.SetIpAddr(ipAddress);
                detail.SetSerialNo(serialNo);
                detail.SetFirmwareRevision(firmwareRevision);
                detail.SetEnergySaving(energySaving);
                detail.m_peripheralList = peripherals;
                detail.SetLinkAggregationType(lagType);
                record.SetDetailInfo(detail);
                record.SetUpdateTime(QDateTime::currentDateTime());
                detailStored = true;
            } else if (nameChanged) {
                // A new name alone refreshes the update time but leaves detailStored false, so it
                // does not cause another model number lookup.
                record.SetUpdateTime(QDateTime::currentDateTime());
            }
        }
    }
    // Sent after the mutex is released, so a receiver that runs directly in this thread can call
    // the store without waiting for a lock this thread holds.
    if (ipChanged) {
        if (CMainWindowServices *services = query::Services())
            services->EmitNotifyIpAddrSettingChange(mac, ipAddress);
    }
    // The colour variant follows the serial number; the model number may ask
    // the controller, so it is looked up outside the list mutex (and the
    // label record is carried along there too).
    if (detailStored)
        UpdateModelDataInfoModelNo(mac);
    return 0;
}

// Works in two stages: it loads whatever tables the switch offers, then walks the ports and fills
// each gap with single requests. Ports are stored one at a time, so a pass that ends early with -1
// leaves the ports already handled updated and the others as they were.
int CModelInfo::GetSwDetailInfo(const TznThreadFlag *stop, const TznThreadFlag *request, const QByteArray &mac)
{
    StModelDataInfo record;
    GetModelDataInfo(mac, record);
    uint8_t macBytes[6];
    CNetworkController *controller = query::ControllerFor(mac, macBytes);
    if (!controller)
        return -1;

    const CAddDeviceInfoManager *table = CAddDeviceInfoManager::GetInstance();
    const int modelIndex = table->GetIndex(record.GetModelName());
    // Start of the ports that have a combo state, or kNoSharedPort when the model has none.
    const int firstShared = table->GetFirstSharedPort(modelIndex);
    const bool poePowerReported = table->IsPoePowerReported(modelIndex);
    const bool poeControl = table->IsPoeControlSupported(modelIndex);
    const bool sfpRxPower = table->IsSfpRxPowerSupported(modelIndex);
    // Filled once here and used in the loop to turn the running number into the port number of the
    // right stack unit.
    QList<int> unitCounts;
    QList<int> unitOffsets;
    GetStackPortCountList(record, unitCounts, unitOffsets);
    // Bit 0 covers link speed and combo state, bit 1 the PoE state and bit 2 the PoE power. A
    // setting value of 5 gives mask 5: speed and power come from the tables, while the PoE state
    // is asked port by port. A value of 8 gives 0, so no table is requested.
    int mask = record.GetFuncInfo().GetValue(kTableMaskValue) & kTableMaskBits;

    QList<QPair<int, int>> comboList;
    QList<QPair<int, int>> speedList;
    QList<QPair<int, int>> poeList;
    QList<QPair<int, int>> powerList;
    if (mask != 0) {
        if (ExtFunc_GetStatusPortAll(mac) == 0) {
            // The detail is copied only after the bulk request has succeeded, because the three
            // tables are taken from this copy.
            StModelDetailInfo detail;
            GetModelDetailInfo(mac, detail);
            if (mask & 0x01) {
                if (CNetworkManager *manager = query::Manager())
                    manager->SendNotifyRequest(manager->UpdateStackLinkState(mac),
                                               QStringLiteral("Update StackLinkState."));
                // One table feeds two lists. Words with an invalid combo state are left out of the
                // combo list, so such a port later reads as 0, but they still count for the speed.
                const StUnitStatusTable links = detail.GetUnitStatusTable1();
                ForEachPortWord(links, [&](int port, quint32 word) {
                    if (!IsExtFuncComboStatusInvalid(word))
                        comboList.append(qMakePair(port, ConvertExtFuncToComboPortStatus(word)));
                });
                ForEachPortWord(links, [&](int port, quint32 word) {
                    speedList.append(qMakePair(port, ConvertExtFuncToPortSpeed(word)));
                });
            }
            if (mask & 0x02)
                ForEachPortWord(detail.GetUnitStatusTable2(), [&](int port, quint32 word) {
                    // The raw word is kept as an int and cast back to quint32 in the port loop.
                    // The bit pattern survives the round trip even when the top bit makes the int
                    // negative.
                    poeList.append(qMakePair(port, static_cast<int>(word)));
                });
            if (mask & 0x04)
                ForEachPortWord(detail.GetUnitStatusTable3(), [&](int port, quint32 word) {
                    powerList.append(qMakePair(port, static_cast<int>(word)));
                });
        } else {
            // Without the tables every port would read as down and lose its
            // PoE values: ask port by port for this pass instead.
            mask = 0;
        }
    }

    const int portCount = GetModelDataInfoPortCnt(mac);
    // The loop counts ports straight through all units, but the requests, the table lists and the
    // store use the converted number. Use port, not serial, for anything added here.
    for (int serial = 1; serial <= portCount; ++serial) {
        const int port = ConvertPortNumberToStackPortNumber(serial, unitCounts, unitOffsets);
        int32_t speed = 0;
        // The starting value stays for a port whose model has no PoE control and whose switch sent
        // no PoE table. It is not a supplying status, so class and power remain 0.
        int32_t poeStatus = 15;
        int poeClass = 0;
        double poePower = 0.0;
        int comboStatus = 0;

        if (mask & 0x01) {
            // A port missing from the table reads as speed 0 and is then treated like a port
            // without link.
            speed = FirstValue(speedList, port);
        } else {
            const int ret = controller->GetPortSpeed(macBytes, port, &speed);
            if (query::StepEnds(ret, kDetailName, __LINE__, "GetPortSpeed", stop, request))
                return -1;
        }
        // A port without link loses its stored entry and is asked nothing more, which saves the
        // PoE and combo requests for unused ports.
        if (speed == 0) {
            DelModelPortInfo(mac, port, true);
            continue;
        }

        // Both words are 0 when their table was not loaded. They are used only under the matching
        // mask bit, so that 0 is not mistaken for a reading.
        const quint32 poeWord = static_cast<quint32>(FirstValue(poeList, port));
        const quint32 powerWord = static_cast<quint32>(FirstValue(powerList, port));
        bool readPower = true;
        if (mask & 0x02) {
            // Only function 2 carries a real status in the word. The other cases get a fixed
            // status, 0 or 17, and switch the power read off.
            switch (ConvertExtFuncToPoeFunction(poeWord)) {
            case 1:
                poeStatus = 0;
                readPower = false;
                break;
            case 2:
                poeStatus = ConvertExtFuncToPoeStatus(poeWord);
                break;
            default:
                poeStatus = 17;
                readPower = false;
                break;
            }
        } else if (!poeControl) {
            readPower = false;
        } else {
            // Unlike a failed speed read, a failure here is only logged, and the port is still
            // stored with its speed and combo state.
            const int ret = controller->GetPoeStatus(macBytes, port, &poeStatus);
            if (ret != 0)
                LogFailure(kDetailName, __LINE__, "GetPoeStatus", ret);
        }

        if (readPower) {
            // The status request above does not go through StepEnds, so a stop or a new request
            // has to be looked for here, before further device traffic.
            if (Aborted(stop, request))
                return -1;
            if (IsSupplyingPoeStatus(poeStatus)) {
                poeClass = ConvertPoeStatusToPoeClass(poeStatus);
                // Power comes from one of three sources: the table word, the detailed reading for
                // this port, or, for models that do not report power, the plain supply status.
                if (poePowerReported && (mask & 0x04)) {
                    poePower = ConvertExtFuncToPoeSupplyPower(powerWord);
                } else if (poePowerReported) {
                    double watts = 0.0;
                    const int ret = controller->GetPoeSupplyDetail(macBytes, port, &watts);
                    if (ret != 0)
                        LogFailure(kDetailName, __LINE__, "GetPoeSupplyDetail", ret);
                    // A failed read is no power: neither the reply's -1 nor
                    // anything left from another port.
                    poePower = ret == 0 ? watts : 0.0;
                    if (Aborted(stop, request))
                        return -1;
                } else {
                    int32_t supply = 0;
                    const int ret = controller->GetPoeSupplyStatus(macBytes, port, &supply);
                    if (ret != 0)
                        LogFailure(kDetailName, __LINE__, "GetPoeSupplyStatus", ret);
                    // The supply status is a whole number and is widened to double here. As above,
                    // a failed read gives 0.0.
                    poePower = ret == 0 ? supply : 0.0;
                    if (Aborted(stop, request))
                        return -1;
                }
            }
        }

        // Models without shared ports skip the block, so the marker value is not compared with a
        // port number below.
        if (firstShared != CAddDeviceInfoManager::kNoSharedPort) {
            if (mask & 0x01) {
                comboStatus = FirstValue(comboList, port);
            } else if (port % 200 >= firstShared) {
                int32_t combo = 0;
                int ret = controller->GetStatusComboPort(macBytes, port, &combo);
                if (query::StepEnds(ret, kDetailName, __LINE__, "GetStatusComboPort", stop, request))
                    return -1;
                comboStatus = combo;
                // The received power is asked only on this single-request path, and it goes to the
                // store through its own setter because SetModelPortInfo has no argument for it
                // here.
                if (sfpRxPower) {
                    int32_t rxPower = 0;
                    ret = controller->GetStatusPortSfpRxPower(macBytes, port, &rxPower);
                    if (query::StepEnds(ret, kDetailName, __LINE__, "GetStatusPortSfpRxPower", stop, request))
                        return -1;
                    SetModelPortInfoSfpRecvPortStatus(mac, port, rxPower);
                }
            }
        }

        // Reached only by ports with a link. The calls above collected everything in locals set up
        // afresh for each port, so no value carries over from the previous one.
        SetModelPortInfo(mac, port, speed, 0, 0, 0, 0, poeClass, poeStatus, poePower, comboStatus, 2);
    }

    // Signalled once after the whole loop, not per port, so the view is refreshed with a complete
    // pass.
    if (mac == query::SelectedMac()) {
        if (CMainWindowServices *services = query::Services()) {
            OutputDebugLog(QStringLiteral("** [Emit] NotifyConnectPortInfoUpdate *****"));
            services->EmitNotifyConnectPortInfoUpdate();
            services->EmitNotifyDetailDevInfoUpdate();
        }
    }
    return 0;
}
