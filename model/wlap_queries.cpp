// The access point query (ports and radio states) and the agent summary
// refresh that the agent tables show.

#include "model_info.h"

#include "add_device_info.h"
#include "main_window_services.h"
#include "network_controller.h"
#include "query_support.h"
#include "tzn_standard_c_lib.h"

#include <QMutexLocker>

using query::Aborted;
using query::LogFailure;

namespace {

const char kWlapName[] = "CModelInfo::GetWlapDetailInfo";
const char kSlaveName[] = "CModelInfo::GetSlaveInfoData";

} // namespace

// Reads each port's speed and, for a port with a link, the radio states. Radios 1 and 2 are asked
// on every model and a failure there ends the query; radios 18 and 3 depend on the model and a
// failure only counts as inactive.
int CModelInfo::GetWlapDetailInfo(const TznThreadFlag *stop, const TznThreadFlag *request, const QByteArray &mac)
{
    const int modelIndex = GetModelNo(mac);
    uint8_t macBytes[6];
    CNetworkController *controller = query::ControllerFor(mac, macBytes);
    if (!controller)
        return -1;
    const CAddDeviceInfoManager *table = CAddDeviceInfoManager::GetInstance();
    const bool hasRadio18 = table->HasRadioPanelSwitch(modelIndex);
    const bool hasRadio3 = table->HasThirdRadio(modelIndex);

    const int portCount = GetModelDataInfoPortCnt(mac);
    for (int port = 1; port <= portCount; ++port) {
        int32_t speed = 0;
        int ret = controller->GetPortSpeed(macBytes, port, &speed);
        if (query::StepEnds(ret, kWlapName, __LINE__, "GetPortSpeed", stop, request))
            return -1;
        // With no link on any port the radios are not asked and the stored states stay as they
        // were. With several linked ports the set is read for each, and the last one stands.
        if (speed != 0) {
            StWirelessApInfo radios;
            // Both variables are reused for all radios. The active flag is set back to 0 before
            // each further request, so one radio's state cannot pass for the next one's.
            uint8_t active = 0;
            uint8_t enabled = 0;
            ret = controller->GetWirelessApEnable(macBytes, 1, &active, &enabled);
            if (query::StepEnds(ret, kWlapName, __LINE__, "GetWirelessApEnable", stop, request))
                return -1;
            radios.SetRadio1Enable(active);
            active = 0;
            ret = controller->GetWirelessApEnable(macBytes, 2, &active, &enabled);
            if (query::StepEnds(ret, kWlapName, __LINE__, "GetWirelessApEnable", stop, request))
                return -1;
            radios.SetRadio2Enable(active);
            if (hasRadio18) {
                active = 0;
                ret = controller->GetWirelessApEnable(macBytes, 18, &active, &enabled);
                if (ret != 0) {
                    LogFailure(kWlapName, __LINE__, "GetWirelessApEnable", ret);
                    active = 0; // a failed read counts as inactive
                }
                // Needed because this request is checked by hand: StepEnds, which looks at the
                // stop and request flags for radios 1 and 2, is not used here.
                if (Aborted(stop, request))
                    return -1;
                radios.SetRadio18Enable(active);
            }
            // Gives the flag a defined value for the case that radio 3 is not asked below.
            radios.SetRadioFlag(0);
            // Radio 3 is asked only while radio 18 is inactive. If radio 18 answers with 1, the
            // block is skipped and the flag stays 0. A failed read of radio 18 was turned into 0
            // above, so radio 3 is then asked.
            if (hasRadio3 && radios.GetRadio18Enable() == 0) {
                active = 0;
                enabled = 0;
                ret = controller->GetWirelessApEnable(macBytes, 3, &active, &enabled);
                if (ret != 0) {
                    LogFailure(kWlapName, __LINE__, "GetWirelessApEnable", ret);
                    active = 0;
                    enabled = 0;
                }
                radios.SetRadio3Enable(active);
                // Radio 3 is the only one whose second output is kept; for the others only the
                // active flag is stored.
                radios.SetRadioFlag(enabled);
            }
            SetWlessApInfo(mac, radios);
        }
        // Runs for ports without a link too: they are stored with speed 0, whereas the switch
        // query deletes them.
        SetModelPortInfo(mac, port, speed, 0, 0, 0, 0, 0, 1, 0.0, 0, 1);
    }

    if (mac == query::SelectedMac()) {
        if (CMainWindowServices *services = query::Services()) {
            OutputDebugLog(QStringLiteral("** [Emit] NotifyWirelessAPInfoUpdate *****"));
            services->EmitNotifyWirelessAPInfoUpdate();
        }
    }
    return -1;
}

int CModelInfo::SetWlessApInfo(const QByteArray &mac, const StWirelessApInfo &info)
{
    QMutexLocker lock(&m_mutexModelDataInfo);
    // The index is used in the same statement and under the same lock that produced it, so the
    // list cannot change in between. A device that is not listed yet gets a new record.
    m_modelDataInfoList[FindOrAppendModelDataInfo(mac)].SetWirelessApInfo(info);
    return 0;
}

// Leaves out unchanged when the device is not listed and returns 0 all the same, so a caller has
// to pass in an object with sensible starting values.
int CModelInfo::GetWlessApInfo(const QByteArray &mac, StWirelessApInfo &out)
{
    QMutexLocker lock(&m_mutexModelDataInfo);
    int position = 0;
    if (FindModelDataInfo(mac, position))
        out = m_modelDataInfoList.at(position).GetWirelessApInfo();
    return 0;
}

// Checks that the device is listed, reads four values without the lock, then locks again to store
// them. Any failed read returns -1 before the store, so the summary is replaced as a whole or not
// at all.
int CModelInfo::GetSlaveInfoData(const QByteArray &mac)
{
    {
        // Held only for the check, so that slow device requests do not block other users of the
        // list. The position found here is dropped, as it may be out of date once the lock is
        // released.
        QMutexLocker lock(&m_mutexModelDataInfo);
        int position = 0;
        if (!FindModelDataInfo(mac, position)) {
            OutputDebugLog(QString::asprintf("[%s][%d] TargetInfo NotFound:%s", kSlaveName, __LINE__,
                                             qPrintable(ConvertMacAddressToString(mac))));
            return -1;
        }
    }
    uint8_t macBytes[6];
    CNetworkController *controller = query::ControllerFor(mac, macBytes);
    if (!controller)
        return -1;
    OutputDebugLog(QString::asprintf("[%s][%d] GetSlaveInfo target:%s", kSlaveName, __LINE__,
                                     qPrintable(ConvertMacAddressToString(mac))));

    char systemName[query::kTextFieldSize] = {};
    int ret = controller->GetSystemName(macBytes, systemName, sizeof systemName);
    if (ret != 0) {
        LogFailure(kSlaveName, __LINE__, "GetSystemName", ret);
        return -1;
    }
    QString ipAddress;
    ret = controller->GetIPAddress(macBytes, &ipAddress);
    if (ret != 0) {
        LogFailure(kSlaveName, __LINE__, "GetIPAddress", ret);
        return -1;
    }
    char serial[query::kTextFieldSize] = {};
    ret = controller->GetSerialNumber(macBytes, serial, sizeof serial);
    if (ret != 0) {
        LogFailure(kSlaveName, __LINE__, "GetSerialNumber", ret);
        return -1;
    }
    char firmware[query::kTextFieldSize] = {};
    ret = controller->GetFirmwareRevision(macBytes, firmware, sizeof firmware, 0);
    if (ret != 0) {
        LogFailure(kSlaveName, __LINE__, "GetFirmwareRevision", ret);
        return -1;
    }

    QMutexLocker lock(&m_mutexModelDataInfo);
    int position = 0;
    // Looked up again because the list may have changed during the requests. A record removed
    // meanwhile is not created anew; the values are dropped and the result is still 0.
    if (FindModelDataInfo(mac, position)) {
        StModelDataInfo &record = m_modelDataInfoList[position];
        record.SetSystemName(ConvertDeviceTextToString(systemName, static_cast<int>(sizeof systemName)));
        // Working on a copy of the stored detail keeps the fields this refresh does not read, such
        // as the peripherals and the energy saving value.
        StModelDetailInfo detail = record.GetDetailInfo();
        detail.SetIpAddr(ipAddress);
        detail.SetSerialNo(ConvertDeviceTextToString(serial, static_cast<int>(sizeof serial)));
        detail.SetFirmwareRevision(ConvertDeviceTextToString(firmware, static_cast<int>(sizeof firmware)));
        record.SetDetailInfo(detail);
    }
    return 0;
}
