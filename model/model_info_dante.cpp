// The Dante information of a device record.

#include "model_info.h"

#include "main_window_services.h"
#include "network_controller.h"
#include "tzn_standard_c_lib.h"

#include <QMutexLocker>

// Gives 0 for a Dante device and -1 for everything else, so the result must be compared with 0 and
// not used as a truth value. A device counts as Dante when the function is enabled and the network
// controller finds a device name for its MAC address; the name itself is dropped.
int CModelInfo::IsDanteTarget(const QByteArray &mac)
{
    if (!IsMacAddressLength(mac))
        return -1;
    const CMainWindowServices *services = CMainWindowServices::GetServices();
    if (!services || !services->IsDanteEnable())
        return -1;
    const CNetworkController *controller = services->GetCNetworkController();
    if (!controller)
        return -1;
    QString name;
    return controller->GetDanteDeviceName(mac, &name) == 0 ? 0 : -1;
}

// Returns 0 with or without a record. Without one, out keeps what the caller put in it, so a
// caller that must tell the two cases apart has to pass in a recognisable value.
int CModelInfo::GetDanteInfo(const QByteArray &mac, StDanteInfo &out)
{
    QMutexLocker lock(&m_mutexModelDataInfo);
    int position = 0;
    if (FindModelDataInfo(mac, position))
        out = m_modelDataInfoList.at(position).GetDanteInfo();
    return 0;
}

int CModelInfo::SetDanteDeviceName(const QByteArray &mac, const QString &name)
{
    // The name also becomes the label's model name, which takes no longer
    // text; storing it here only would make it differ on every refresh.
    if (name.size() > StModelLabelInfo::kMaxTextLength)
        return -1;
    QMutexLocker lock(&m_mutexModelDataInfo);
    // Appends a record when the device has none. The reference points into the list and is valid
    // only while the mutex keeps others from adding or removing records.
    StModelDataInfo &record = m_modelDataInfoList[FindOrAppendModelDataInfo(mac)];
    record.SetModelName(name);
    record.SetDanteFlag(true);
    record.m_danteInfo.SetDeviceName(name);
    return 0;
}

int CModelInfo::SetDanteProductType(const QByteArray &mac, const QString &productType)
{
    if (productType.size() > StModelLabelInfo::kMaxTextLength)
        return -1;
    QMutexLocker lock(&m_mutexModelDataInfo);
    m_modelDataInfoList[FindOrAppendModelDataInfo(mac)].m_danteInfo.SetProductType(productType);
    return 0;
}

// Replaces the Dante part as a whole, including values set singly before. The record's model name
// and Dante flag stay as they were.
int CModelInfo::SetDanteInfo(const QByteArray &mac, const StDanteInfo &info)
{
    QMutexLocker lock(&m_mutexModelDataInfo);
    m_modelDataInfoList[FindOrAppendModelDataInfo(mac)].m_danteInfo = info;
    return 0;
}

// ======== Dante source and record mapping ========

CDanteInfoSource *CModelInfo::DanteSource()
{
    // Loaded once into a local, so that the test and the return see the same pointer even if
    // another thread changes the source in between.
    CDanteInfoSource *source = m_danteSource.load();
    return source ? source : &m_controllerDanteSource;
}

// Null brings back the built-in controller source. Only the pointer is stored, so the source must
// live for as long as a query may use it.
void CModelInfo::SetDanteInfoSource(CDanteInfoSource *source)
{
    m_danteSource.store(source);
}

// The device reports its flows as (max, value, used1, used2).
void CModelInfo::ApplyDanteRxFlows(StDanteInfo &info, const int *flows)
{
    info.SetRxFlowValue(flows[1]);
    info.SetRxFlowMax(flows[0]);
    info.SetRxFlowUsed1(flows[2]);
    info.SetRxFlowUsed2(flows[3]);
}

// Takes the same order as the receive flows: {32, 5, 3, 2} gives a maximum of 32, a value of 5,
// and 3 and 2 as the used figures.
void CModelInfo::ApplyDanteTxFlows(StDanteInfo &info, const int *flows)
{
    info.SetTxFlowValue(flows[1]);
    info.SetTxFlowMax(flows[0]);
    info.SetTxFlowUsed1(flows[2]);
    info.SetTxFlowUsed2(flows[3]);
}

// Needs six values. The last one, the active interface, later decides which half of the port
// statistics is shown.
void CModelInfo::ApplyDanteMode(StDanteInfo &info, const int *mode)
{
    info.SetNodeMode(mode[0]);
    info.SetPrimarySpeed(mode[1]);
    info.SetPrimaryLink(mode[2]);
    info.SetSecondarySpeed(mode[3]);
    info.SetSecondaryLink(mode[4]);
    info.SetActiveInterface(mode[5]);
}

// The statistics come for both interfaces; the record shows the active one.
void CModelInfo::ApplyDantePortStatus(StDanteInfo &info, const int *stats)
{
    // Each interface has four values, so stats must hold eight. Active interface 0 takes stats[0]
    // to stats[3]; 1 takes stats[4] to stats[7].
    const int *active = info.GetActiveInterface() != 0 ? stats + 4 : stats;
    info.SetRxUtilization(active[0]);
    info.SetRxErrors(active[1]);
    info.SetTxUtilization(active[2]);
    info.SetTxErrors(active[3]);
}

// Sets only the two utilizations to -1, which no real reading can be; the error counts keep their
// last values.
void CModelInfo::MarkDantePortStatusUnknown(StDanteInfo &info)
{
    info.SetRxUtilization(-1);
    info.SetTxUtilization(-1);
}

StDanteInfo CModelInfo::BuildDanteInfo(const QString &deviceName, const int *rxFlows, const int *txFlows,
                                       int sampleRate, int bitDepth, int latency, const int *portStatus, bool mute,
                                       bool clockLocked, const QStringList &clockStates, int pullUpDown,
                                       const int *mode, const QString &productType)
{
    StDanteInfo info;
    info.SetDeviceName(deviceName);
    ApplyDanteRxFlows(info, rxFlows);
    ApplyDanteTxFlows(info, txFlows);
    info.SetSampleRate(sampleRate);
    info.SetBitDepth(bitDepth);
    info.SetLatency(latency);
    // Must come before the port status, which reads the active interface from info. The other way
    // round, the choice would rest on the value of a fresh record.
    ApplyDanteMode(info, mode);
    ApplyDantePortStatus(info, portStatus);
    info.SetMute(mute);
    info.SetClockLocked(clockLocked);
    info.SetClockStatusList(clockStates);
    info.SetPullUpDown(pullUpDown);
    info.SetProductType(productType);
    return info;
}

int CModelInfo::SetDanteInfo(const QByteArray &mac, const QString &deviceName, const int *rxFlows,
                             const int *txFlows, int sampleRate, int bitDepth, int latency, const int *portStatus,
                             bool mute, bool clockLocked, const QStringList &clockStates, int pullUpDown,
                             const int *mode, const QString &productType)
{
    // Only null can be caught here. The caller must supply four values in each flow array, eight
    // in portStatus and six in mode.
    if (!rxFlows || !txFlows || !portStatus || !mode)
        return -1;
    return SetDanteInfo(mac, BuildDanteInfo(deviceName, rxFlows, txFlows, sampleRate, bitDepth, latency, portStatus,
                                            mute, clockLocked, clockStates, pullUpDown, mode, productType));
}

// ======== Clock status and clearing ========

int CModelInfo::GetClockStatus(const QByteArray &mac, bool notify)
{
    if (!IsMacAddressLength(mac))
        return -1;
    unsigned char mute = 0;
    unsigned char locked = 1;
    QStringList states;
    // Asked without holding the store's mutex, so a slow device does not keep others from the
    // records.
    const int ret = DanteSource()->GetMuteStatus(mac, &mute, &locked, &states);
    if (ret != 0) {
        OutputDebugLog(QString::asprintf("[ERR][%s][%d] GetDanteMuteStatus Failed. (code:0x%08X)",
                                         "CModelInfo::GetClockStatus", __LINE__, static_cast<unsigned>(ret)));
        return -1;
    }
    // Takes and releases the mutex itself, so the notification below is sent after the new state
    // is stored and the lock is free.
    SetDanteClockStatus(mac, mute != 0, locked != 0, states);
    if (notify) {
        if (CMainWindowServices *services = CMainWindowServices::GetServices())
            services->EmitNotifyDanteClockStatus();
    }
    return 0;
}

// Updates an existing record only. A device removed while its query was under way is not appended
// again by the late answer.
void CModelInfo::SetDanteClockStatus(const QByteArray &mac, bool mute, bool clockLocked,
                                     const QStringList &clockStates)
{
    QMutexLocker lock(&m_mutexModelDataInfo);
    int position = 0;
    if (!FindModelDataInfo(mac, position))
        return;
    StDanteInfo &info = m_modelDataInfoList[position].m_danteInfo;
    info.SetMute(mute);
    info.SetClockLocked(clockLocked);
    info.SetClockStatusList(clockStates);
}

// Resets the Dante part and keeps the record with its model name and Dante flag.
// ClearModelTypeDante does the reverse: it clears those two and leaves the Dante part.
int CModelInfo::ClearDanteInfo(const QByteArray &mac)
{
    QMutexLocker lock(&m_mutexModelDataInfo);
    int position = 0;
    if (FindModelDataInfo(mac, position))
        m_modelDataInfoList[position].m_danteInfo.Reset();
    return 0;
}

int CModelInfo::ClearModelTypeDante(const QByteArray &mac)
{
    QMutexLocker lock(&m_mutexModelDataInfo);
    int position = 0;
    if (FindModelDataInfo(mac, position)) {
        StModelDataInfo &record = m_modelDataInfoList[position];
        record.SetDanteFlag(false);
        record.SetModelName(QString());
    }
    return 0;
}
