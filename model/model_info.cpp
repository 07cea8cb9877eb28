// The device information store's records: lookup, copies, kinds and names,
// and the updates that the network side reports.

#include "model_info.h"

#include "add_device_info.h"
#include "bulk_status_records.h"
#include "main_window_services.h"
#include "network_compare.h"
#include "network_controller.h"
#include "network_manager.h"
#include "port_status_word.h"
#include "search_reply.h"
#include "tzn_standard_c_lib.h"

#include <QDateTime>
#include <QMutexLocker>

#include <cstring>

namespace {

// "None" marks an empty stack unit position.
const QLatin1String kNoUnitName("None");

// The six-zero-byte MAC with which the label settings file's conditions are
// registered.
QByteArray AllZeroMac()
{
    return QByteArray(6, '\0');
}

// Null when the main window services are not there, so callers test the pointer before use.
CNetworkController *Controller()
{
    const CMainWindowServices *services = CMainWindowServices::GetServices();
    return services ? services->GetCNetworkController() : nullptr;
}

CNetworkManager *Manager()
{
    const CMainWindowServices *services = CMainWindowServices::GetServices();
    return services ? services->GetCNetworkManager() : nullptr;
}

// Borrows the limit of the label records, so a model name accepted here also fits there. A text of
// exactly kMaxTextLength is accepted.
bool IsOverLongText(const QString &text)
{
    return text.size() > StModelLabelInfo::kMaxTextLength;
}

} // namespace

// ======== Construction ========

CModelInfo::CModelInfo(QObject *mainWindow)
    : QObject(nullptr)
{
    // Each list is cleared under its own mutex, and each block ends before the next begins, so no
    // two of these mutexes are held together and no lock order is involved.
    Q_UNUSED(mainWindow)
    {
        QMutexLocker lock(&m_mutexModelLabelInfo);
        m_modelLabelInfoList.clear();
    }
    {
        QMutexLocker lock(&m_mutexModelDataInfo);
        m_modelDataInfoList.clear();
    }
    {
        QMutexLocker lock(&m_mutexDanteMaker);
        m_danteMakerUpdateThreadList.clear();
    }
    {
        QMutexLocker lock(&m_mutexDanteDevName);
        m_danteDevNameUpdateThreadList.clear();
    }
    // Comes last so that the lists are in their starting state before any update thread exists.
    CreateUpdateThreads();
}

CModelInfo::~CModelInfo()
{
    // The members are destroyed after this body has run, so the threads are dealt with while the
    // lists and mutexes still exist.
    DeleteRemainingThreads();
}

// ======== Lookup and locks ========

bool CModelInfo::SearchModelDataInfo(const QByteArray &mac, const QList<StModelDataInfo> &list,
                                     int &position)
{
    // Walks the list that the caller passes in, which need not be the store's own, and takes no
    // lock. The first match wins; with none, position is the list size, which is not a valid
    // index.
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).m_macAddr == mac) {
            position = i;
            return true;
        }
    }
    position = list.size();
    return false;
}

// The caller must hold the model list mutex, and the position is good only as long as it does. A
// new record carries nothing but its MAC; callers that want an update time stamp it themselves.
int CModelInfo::FindOrAppendModelDataInfo(const QByteArray &mac)
{
    int position = 0;
    if (!FindModelDataInfo(mac, position)) {
        StModelDataInfo record;
        record.SetMacAddr(mac);
        m_modelDataInfoList.append(record);
        position = m_modelDataInfoList.size() - 1;
    }
    return position;
}

// The text argument is ignored. Each lock needs its matching unlock on the same thread, on every
// way out of the caller. Code that also needs the label list must take that one first.
int CModelInfo::LockModelDataInfoList(const char *)
{
    m_mutexModelDataInfo.lock();
    return 0;
}

int CModelInfo::UnlockModelDataInfoList(const char *)
{
    m_mutexModelDataInfo.unlock();
    return 0;
}

int CModelInfo::LockModelLabelInfoList(const char *)
{
    m_mutexModelLabelInfo.lock();
    return 0;
}

int CModelInfo::UnlockModelLabelInfoList(const char *)
{
    m_mutexModelLabelInfo.unlock();
    return 0;
}

int CModelInfo::LockDanteMakerThreadList(const char *)
{
    m_mutexDanteMaker.lock();
    return 0;
}

int CModelInfo::UnlockDanteMakerThreadList(const char *)
{
    m_mutexDanteMaker.unlock();
    return 0;
}

// SetModelDataInfoList for terminals starts a thread that takes this mutex while the model list
// mutex is held. Code that holds this one must therefore not ask for the model list.
int CModelInfo::LockDanteDevNameThreadList(const char *)
{
    m_mutexDanteDevName.lock();
    return 0;
}

int CModelInfo::UnlockDanteDevNameThreadList(const char *)
{
    m_mutexDanteDevName.unlock();
    return 0;
}

// ======== Copy-out getters ========

int CModelInfo::GetModelDataInfo(const QByteArray &mac, StModelDataInfo &out)
{
    // The record is copied whole, port and VLAN tables included. For an unknown MAC out stays as
    // it was, which the display name methods use: they pass a fresh record and go on with its
    // defaults.
    QMutexLocker lock(&m_mutexModelDataInfo);
    int position = 0;
    if (FindModelDataInfo(mac, position))
        out = m_modelDataInfoList.at(position);
    return 0;
}

int CModelInfo::GetModelDataInfoList(QList<StModelDataInfo> &out)
{
    // Records are appended to out without clearing it, so the caller passes an empty list. The
    // const view keeps the loop from detaching the shared list.
    QMutexLocker lock(&m_mutexModelDataInfo);
    for (const StModelDataInfo &record : qAsConst(m_modelDataInfoList)) {
        // Terminals that nothing has named yet are not shown anywhere.
        if (!record.GetModelName().isEmpty())
            out.append(record);
    }
    return 0;
}

int CModelInfo::GetModelDetailInfo(const QByteArray &mac, StModelDetailInfo &out)
{
    QMutexLocker lock(&m_mutexModelDataInfo);
    int position = 0;
    if (FindModelDataInfo(mac, position))
        out = m_modelDataInfoList.at(position).m_detailInfo;
    return 0;
}

int CModelInfo::GetModelPortInfo(const QByteArray &mac, QList<StModelPortInfo> &out)
{
    QMutexLocker lock(&m_mutexModelDataInfo);
    int position = 0;
    if (FindModelDataInfo(mac, position)) {
        // A copy of its own, made under the lock: the updating threads then
        // write their port records in place while the caller reads its copy.
        out = m_modelDataInfoList.at(position).m_portInfoList;
        out.detach();
    }
    return 0;
}

int CModelInfo::GetModelVlanInfo(const QByteArray &mac, int port, StPortVlanInfo &out)
{
    // Device and port are looked up under one lock, since the entry index belongs to this very
    // record. If either is missing, out is left alone and the answer is still 0.
    QMutexLocker lock(&m_mutexModelDataInfo);
    int position = 0;
    if (!FindModelDataInfo(mac, position))
        return 0;
    const StModelDataInfo &record = m_modelDataInfoList.at(position);
    int entry = 0;
    if (record.FindPortVlanInfo(port, entry))
        out = record.m_vlanInfoList.at(entry);
    return 0;
}

// ======== Port count, kind and model number ========

int CModelInfo::GetModelDataInfoPortCnt(const QByteArray &mac)
{
    // For a plain switch this is the count from the search reply. For a stack it is worked out
    // from the unit names that the same reply brought, through the device table.
    QMutexLocker lock(&m_mutexModelDataInfo);
    int position = 0;
    if (!FindModelDataInfo(mac, position))
        return 0;
    const StModelDataInfo &record = m_modelDataInfoList.at(position);
    const int portCount = record.GetPortCount();
    const StModelFuncInfo func = record.GetFuncInfo();
    // A stack is assumed only when value 2 is 2 and the lowest bit of value 3 is set. A record
    // whose function values were never read falls back to the reply's count unless its defaults
    // meet both tests.
    if (func.GetValue(2) != 2 || (func.GetValue(3) & 0x01) == 0)
        return portCount;

    // A stack: its units' ports, at most the reply's count plus the two
    // stack ports of each unit.
    const CAddDeviceInfoManager *table = CAddDeviceInfoManager::GetInstance();
    int units = 0;
    int sum = 0;
    for (const QString &name : record.GetModuleNameList()) {
        if (name.isEmpty() || name == kNoUnitName)
            continue;
        ++units;
        sum += table->GetPortCount(table->GetIndex(name));
    }
    // A reply that names no unit says nothing about the units: the switch's
    // own count stands rather than a stack of no ports.
    if (units == 0)
        return portCount;
    // With a reply count of 52 and two named units the bound is 52 + 2 * 2 = 56. Units that add up
    // to 60 ports give 56, units that add up to 48 give 48.
    const unsigned withStackPorts = static_cast<unsigned>(portCount) + 2u * static_cast<unsigned>(units);
    return static_cast<int>(qMin(withStackPorts, static_cast<unsigned>(sum)));
}

StModelDataInfo CModelInfo::KindRecord(const QByteArray &mac)
{
    // The views ask the kind, model and stack state of every terminal at
    // every refresh: only the fields they follow from are copied, not the
    // whole record with its port and VLAN tables.
    StModelDataInfo record;
    // The fields copied here are the ones the kind, model number and stack tests read. A test that
    // starts to use another field must have it copied here too, or it will see the default. An
    // unknown MAC yields a default record.
    QMutexLocker lock(&m_mutexModelDataInfo);
    int position = 0;
    if (FindModelDataInfo(mac, position)) {
        const StModelDataInfo &stored = m_modelDataInfoList.at(position);
        record.SetMacAddr(stored.GetMacAddr());
        record.SetDanteFlag(stored.GetDanteFlag());
        record.SetModelName(stored.GetModelName());
        record.SetStackStatus(stored.GetStackStatus());
        record.SetStackInfo(stored.GetStackInfo());
    }
    return record;
}

int CModelInfo::GetModelStackInfo(const QByteArray &mac, StStackInfo &out)
{
    QMutexLocker lock(&m_mutexModelDataInfo);
    int position = 0;
    if (FindModelDataInfo(mac, position))
        out = m_modelDataInfoList.at(position).GetStackInfo();
    return 0;
}

// The order of the tests decides. Dante goes first, so a Dante device is Dante even when its model
// name is in the table. Other goes last because it accepts any device with a name. The tests
// answer 0 for yes.
int CModelInfo::GetModelType(const QByteArray &mac)
{
    if (!IsMacAddressLength(mac))
        return Unknown;
    // The tests work on a copy, so the model list mutex is free again when the Dante test asks the
    // controller. The caller must not hold that mutex either.
    const StModelDataInfo record = KindRecord(mac);
    if (IsModelTypeDante(mac, record) == 0)
        return Dante;
    if (IsModelTypeSwitch(mac, record) == 0)
        return Switch;
    if (IsModelTypeWirelessAp(mac, record) == 0)
        return WirelessAp;
    if (IsModelTypeOther(mac, record) == 0)
        return Other;
    return Unknown;
}

int CModelInfo::GetModelNo(const uint8_t *mac)
{
    QByteArray array;
    ConvertMacBytesToByteArray(mac, array);
    return GetModelNo(array);
}

int CModelInfo::GetModelNo(const QByteArray &mac)
{
    return GetModelNo(mac, KindRecord(mac));
}

// Works on the record it is given and takes no list lock itself. The display name methods pass the
// copy they already have, which saves a second lookup.
int CModelInfo::GetModelNo(const QByteArray &mac, const StModelDataInfo &record)
{
    if (IsModelTypeDante(mac, record) == 0)
        return CAddDeviceInfoManager::kDanteIndex;
    const int index = CAddDeviceInfoManager::GetInstance()->GetIndex(record.GetModelName());
    if (index != CAddDeviceInfoManager::kEmptyIndex)
        return index;
    // The table has no entry for the name, and the two reasons are kept apart: no name at all
    // gives the empty index, a name the table does not know gives the unknown index.
    return record.GetModelName().isEmpty() ? CAddDeviceInfoManager::kEmptyIndex
                                           : CAddDeviceInfoManager::kUnknownIndex;
}

int CModelInfo::GetStackStatus(const uint8_t *mac)
{
    QByteArray array;
    ConvertMacBytesToByteArray(mac, array);
    return GetStackStatus(array);
}

// A Dante device reports 0 whatever stack status its record holds.
int CModelInfo::GetStackStatus(const QByteArray &mac)
{
    const StModelDataInfo record = KindRecord(mac);
    if (IsModelTypeDante(mac, record) == 0)
        return 0;
    return record.GetStackStatus();
}

// With the Dante function off, no device counts as Dante, not even one whose flag is set. The flag
// is tested before IsDanteTarget because that call may wait on the controller. For the same reason
// this must not run under the model list mutex.
int CModelInfo::IsModelTypeDante(const QByteArray &mac, const StModelDataInfo &record)
{
    const CMainWindowServices *services = CMainWindowServices::GetServices();
    if (!services || !services->IsDanteEnable())
        return -1;
    if (record.GetDanteFlag())
        return 0;
    return IsDanteTarget(mac) == 0 ? 0 : -1;
}

int CModelInfo::IsModelTypeSwitch(const QByteArray &, const StModelDataInfo &record)
{
    const CAddDeviceInfoManager *table = CAddDeviceInfoManager::GetInstance();
    // Category 0 of the device table stands for switches, category 2 in the next method for
    // wireless access points. The 0 that is returned means yes and is unrelated to the category
    // number.
    return table->GetCategory(table->GetIndex(record.GetModelName())) == 0 ? 0 : -1;
}

int CModelInfo::IsModelTypeWirelessAp(const QByteArray &, const StModelDataInfo &record)
{
    const CAddDeviceInfoManager *table = CAddDeviceInfoManager::GetInstance();
    return table->GetCategory(table->GetIndex(record.GetModelName())) == 2 ? 0 : -1;
}

// True for any device with a model name, switches and access points included, so it is meaningful
// only after the other tests have said no.
int CModelInfo::IsModelTypeOther(const QByteArray &, const StModelDataInfo &record)
{
    return record.GetModelName().isEmpty() ? -1 : 0;
}

// Goes by the stored flag alone and does not ask IsDanteTarget. That lets SetModelDataInfoList and
// InitLabelSettingData call it while they hold the list mutex.
QString CModelInfo::CreateDefaultLabelName(const StModelDataInfo &record)
{
    return record.GetDanteFlag() ? record.GetDanteInfo().GetProductType() : record.GetModelName();
}

// ======== Firmware-update mark ========

uint8_t CModelInfo::GetModelFwUpdateExec(const QByteArray &mac)
{
    // An unknown device reads as not being updated, the same answer as for a known one without the
    // mark.
    QMutexLocker lock(&m_mutexModelDataInfo);
    int position = 0;
    if (!FindModelDataInfo(mac, position))
        return 0;
    return m_modelDataInfoList.at(position).m_fwUpdateExec ? 1 : 0;
}

uint8_t CModelInfo::GetModelFwUpdateExec(const uint8_t *mac)
{
    QByteArray array;
    if (ConvertMacBytesToByteArray(mac, array) != 0)
        return 0;
    return GetModelFwUpdateExec(array);
}

// Any non-zero flag sets the mark. An unknown device is refused with -1 rather than given a
// record.
int CModelInfo::SetModelFwUpdateExec(const QByteArray &mac, uint8_t flag)
{
    QMutexLocker lock(&m_mutexModelDataInfo);
    int position = 0;
    if (!FindModelDataInfo(mac, position))
        return -1;
    m_modelDataInfoList[position].m_fwUpdateExec = flag != 0;
    return 0;
}

// The general signal goes out each time; the setting signal follows it only when flag is 0.
void CModelInfo::EmitNotifyStatusFWUpdate(qint64 value, const StTznRetWithSwitchResult &result, int flag)
{
    OutputDebugLog(QStringLiteral("** [Emit] NotifyStatusFWUpdate *****"));
    emit NotifyStatusFWUpdate(value, result.result, result.switchResult, result.otherError);
    if (flag == 0)
        emit NotifyStatusFWUpdateSetting(value, result.result, result.switchResult, result.otherError);
}

void CModelInfo::EmitNotifyStatusFWUpdateOf(const QByteArray &mac, qint64 value,
                                            const StTznRetWithSwitchResult &result, int flag)
{
    // Receivers that follow a single device hear first, then the general signals go out with the
    // same values.
    emit NotifyStatusFWUpdateOf(mac, value, result.result, result.switchResult, result.otherError);
    EmitNotifyStatusFWUpdate(value, result, flag);
}

// ======== Display names ========

QString CModelInfo::GetModelDataDispName(const QByteArray &mac)
{
    // The model record and the label are fetched one after the other, each under its own short
    // lock, so the lock order between the two lists does not matter here. The user's label wins
    // over the names derived below.
    StModelDataInfo record;
    GetModelDataInfo(mac, record);
    const QString label = GetModelLabel(mac);
    if (!label.isEmpty())
        return label;
    if (GetModelNo(mac, record) == CAddDeviceInfoManager::kDanteIndex)
        return record.GetModelName();
    // A serial number of "@" is treated like an empty one. The MAC address in upper-case hex is
    // the last resort, so there is something to show even for a device without a record.
    const QString serial = record.GetDetailInfo().GetSerialNo();
    if (!serial.isEmpty() && serial != QLatin1String("@"))
        return serial;
    return ConvertMacAddressToHexString(mac).toUpper();
}

QString CModelInfo::GetModelDispName(const QByteArray &mac)
{
    StModelDataInfo record;
    GetModelDataInfo(mac, record);
    const QString label = GetModelLabel(mac);
    // A Dante device shows as its product type with the label, or failing that the model name, in
    // brackets. Others show the model name with label, serial number or MAC address in brackets,
    // in that order of preference.
    if (GetModelNo(mac, record) == CAddDeviceInfoManager::kDanteIndex) {
        return record.GetDanteInfo().GetProductType() + QStringLiteral(" (")
               + (label.isEmpty() ? record.GetModelName() : label) + QStringLiteral(")");
    }
    QString identity = label;
    if (identity.isEmpty()) {
        const QString serial = record.GetDetailInfo().GetSerialNo();
        identity = (!serial.isEmpty() && serial != QLatin1String("@")) ? serial
                                                                       : ConvertMacAddressToHexString(mac).toUpper();
    }
    return record.GetModelName() + QStringLiteral(" (") + identity + QStringLiteral(")");
}

bool CModelInfo::IsWirelessConnectTerm(const QByteArray &mac)
{
    {
        // This lookup only rules out unknown devices. Its lock ends before the manager is asked
        // and before GetModelType, which takes the same mutex.
        QMutexLocker lock(&m_mutexModelDataInfo);
        int position = 0;
        if (!FindModelDataInfo(mac, position))
            return false;
    }
    CNetworkManager *manager = Manager();
    if (!manager)
        return false;
    QList<StCompareMatchInfo> matches;
    manager->GetCompareMatchInfoList(matches);
    int position = 0;
    if (!SearchCompareMatchInfo(mac, matches, position))
        return false;
    const StCompareMatchInfo &entry = matches.at(position);
    // Port -1 under a wireless access point marks a terminal that is connected by radio.
    // UpdateModelLabelInfoList applies the same pair of conditions, so the two should change
    // together.
    return entry.GetPort() == -1 && GetModelType(entry.GetParentMacAddr()) == WirelessAp;
}

// ======== Duplicate masters ========

int CModelInfo::GetKaldoDuplicateDataMap(const QByteArray &mac, QMap<QByteArray, qint64> &out)
{
    // The caller gets a copy of the map. Unlike the plain getters, this group answers -1 for an
    // unknown device, so a missing record can be told from an empty map.
    QMutexLocker lock(&m_mutexModelDataInfo);
    int position = 0;
    if (!FindModelDataInfo(mac, position))
        return -1;
    out = m_modelDataInfoList.at(position).GetKaldoDuplicateMap();
    return 0;
}

int CModelInfo::SetKaldoDuplicateDataMap(const QByteArray &mac, const QMap<QByteArray, qint64> &map)
{
    QMutexLocker lock(&m_mutexModelDataInfo);
    int position = 0;
    if (!FindModelDataInfo(mac, position))
        return -1;
    // The whole map is replaced, not merged. A caller that wants to add an entry has to read the
    // map, extend it and set it again.
    m_modelDataInfoList[position].SetKaldoDuplicateMap(map);
    return 0;
}

int CModelInfo::ClearKaldoDuplicateDataMap(const QByteArray &mac)
{
    QMutexLocker lock(&m_mutexModelDataInfo);
    int position = 0;
    if (!FindModelDataInfo(mac, position))
        return -1;
    m_modelDataInfoList[position].ClearKaldoDuplicateMap();
    return 0;
}

// ======== Small store operations ========

bool CModelInfo::IsModelDetailChanged(const StModelDetailInfo &stored, const StModelDetailInfo &received)
{
    // The received serial number is passed through SetSerialNo so that it is compared in the form
    // in which a record keeps it. A raw comparison could report a change each time for a text the
    // setter alters.
    StModelDetailInfo normalised;
    normalised.SetSerialNo(received.GetSerialNo());
    return stored.GetIpAddr() != received.GetIpAddr() || stored.GetSerialNo() != normalised.GetSerialNo()
           || stored.GetFirmwareRevision() != received.GetFirmwareRevision()
           || stored.GetEnergySaving() != received.GetEnergySaving()
           || stored.IsPeripheralListChanged(received.GetPeripheralList()) != 0
           || stored.GetLinkAggregationType() != received.GetLinkAggregationType();
}

int CModelInfo::UpdateModelDataInfoModelNo(const QByteArray &mac)
{
    {
        // A quick test that the device is known, so that the work below is not done for nothing.
        // The position is not kept, since it may be out of date once the lock is gone.
        QMutexLocker lock(&m_mutexModelDataInfo);
        int position = 0;
        if (!FindModelDataInfo(mac, position))
            return 0;
    }
    // The model number may ask the controller: not under the list mutex.
    const int modelNo = GetModelNo(mac);
    StModelDataInfo copy;
    {
        // Looked up again because the list may have changed while the mutex was free; the device
        // may even have gone, and then nothing is written.
        QMutexLocker lock(&m_mutexModelDataInfo);
        int position = 0;
        if (!FindModelDataInfo(mac, position))
            return 0;
        m_modelDataInfoList[position].UpdateColorModelName(modelNo);
        copy = m_modelDataInfoList.at(position);
    }
    // Works on the copy and runs after the model list mutex is released, because it takes the
    // label list mutex, which must come first, and may write the settings file.
    syncColorModelNameInfo(mac, copy);
    return 0;
}

int CModelInfo::SetPortStatisticsOption(uint8_t option)
{
    m_portStatisticsOption.store(option);
    return 0;
}

int CModelInfo::DeleteLabelSettingFileEvent()
{
    CNetworkManager *manager = Manager();
    if (!manager)
        return 0;
    int bits = 0;
    // The bits of the three deletions are joined into one value, so the caller can act on them
    // once. Without a manager the answer is 0, as when no deletion reports a bit.
    for (const int code : {37, 38, 39})
        bits |= manager->DeleteEventCaution(AllZeroMac(), code, 0);
    return bits;
}

// ======== Notify ========

QByteArray CModelInfo::SelectedMacAddress()
{
    // Empty when the services are missing, so a caller that compares the result with a MAC must
    // rule out an empty MAC first.
    const CMainWindowServices *services = CMainWindowServices::GetServices();
    return services ? services->GetSelectedMacAddress() : QByteArray();
}

// Called after the list mutex is released, so that a receiver can read the store at once. The
// selected MAC is passed in because callers fetch it before they take the mutex. Without the empty
// test, an empty MAC would match an empty selection.
void CModelInfo::NotifyConnectPortInfoUpdate(const QByteArray &selected, const QByteArray &mac)
{
    if (mac.isEmpty() || selected != mac)
        return;
    CMainWindowServices *services = CMainWindowServices::GetServices();
    if (!services)
        return;
    OutputDebugLog(QStringLiteral("** [Emit] NotifyConnectPortInfoUpdate *****"));
    services->EmitNotifyConnectPortInfoUpdate();
}

// ======== Device identity and names ========

int CModelInfo::SetModelDataInfoList(const StNetworkSearchInfo &reply)
{
    // A reply without a usable MAC is dropped, and the 0 does not tell the caller.
    if (IsInvalidMacAddress(reply.agentMac, 6))
        return 0;
    // The length is given explicitly because a MAC may contain zero bytes, at which a plain text
    // conversion would stop.
    const QByteArray mac(reinterpret_cast<const char *>(reply.agentMac), 6);
    const QString modelName = ConvertDeviceTextToString(reply.modelName, static_cast<int>(sizeof reply.modelName));
    const QString systemName = ConvertDeviceTextToString(reply.systemName, static_cast<int>(sizeof reply.systemName));
    QStringList unitNames;
    // Each slot gets an entry, also an unused one, so the list has the same length for each reply
    // and can be compared with the stored one as a whole. GetModelDataInfoPortCnt skips the empty
    // names.
    for (int i = 0; i < kSearchInfoSlotCount; ++i)
        unitNames.append(ConvertDeviceTextToString(reply.slotNames[i], static_cast<int>(sizeof reply.slotNames[i])));
    // The reply's neighbour slots are the switch's ports.
    const int portCount = qBound(0, static_cast<int>(reply.neighbourCount), kSearchInfoMacMax);
    const int stackStatus = reply.multiName;

    bool changed = false;
    QString defaultLabelName;
    {
        QMutexLocker lock(&m_mutexModelDataInfo);
        int position = 0;
        if (FindModelDataInfo(mac, position)) {
            StModelDataInfo &record = m_modelDataInfoList[position];
            // These five fields are what a search reply supplies. An identical reply changes
            // nothing, so repeated searches do not start the supply work or touch the label list
            // again.
            changed = record.GetModelName() != modelName || record.GetSystemName() != systemName
                      || record.GetModuleNameList() != unitNames || record.GetStackStatus() != stackStatus
                      || record.GetPortCount() != portCount;
            if (changed) {
                // A search reply does not stamp the update time: it says the
                // switch is there, not that its information was read.
                record.SetModelName(modelName);
                record.SetModuleNameList(unitNames);
                record.SetStackStatus(stackStatus);
                record.SetSystemName(systemName);
                record.SetPortCount(portCount);
                // Must follow SetModelName, since the default label of a device without the Dante
                // flag is its model name. The result is kept in a local for the label list, which
                // is updated after the lock ends.
                record.SetDefaultLabelName(CreateDefaultLabelName(record));
                defaultLabelName = record.GetDefaultLabelName();
            }
        } else {
            StModelDataInfo record;
            record.SetMacAddr(mac);
            record.SetUpdateTime(QDateTime::currentDateTime());
            record.SetModelName(modelName);
            record.SetModuleNameList(unitNames);
            record.SetStackStatus(stackStatus);
            record.SetSystemName(systemName);
            record.SetPortCount(portCount);
            record.SetDefaultLabelName(modelName);
            defaultLabelName = modelName;
            m_modelDataInfoList.append(record);
            changed = true;
        }
        // Runs with the list mutex still held and after the record is in the list, for a new
        // device as well as for a changed one.
        if (changed)
            StartPoESupplyAllLocked(mac);
    }
    // The label list mutex comes before the model list mutex: only now.
    if (changed)
        SetLabelSettingDefaultModelName(mac, defaultLabelName);
    return 0;
}

int CModelInfo::SetModelDataInfoListFromSearch(const StNetworkSearchInfo &reply)
{
    return SetModelDataInfoList(reply);
}

int CModelInfo::SetModelDataInfoList(const StTermConnectInfo &term)
{
    const QByteArray mac = term.GetMacAddr();
    // Asks the controller, which waits on the Dante side: before the list
    // mutex, never under it.
    const bool dante = IsDanteTarget(mac) == 0;
    QMutexLocker lock(&m_mutexModelDataInfo);
    const int position = FindOrAppendModelDataInfo(mac);
    // The time is stamped for a known terminal as well as a new one: being reported as connected
    // counts as news, unlike a search reply for a known switch.
    m_modelDataInfoList[position].SetUpdateTime(QDateTime::currentDateTime());
    // Model list before the Dante name list: the thread start takes that
    // list's own mutex only.
    if (dante)
        StartDanteDevNameUpdateThread(mac);
    return 0;
}

int CModelInfo::SetModelDataInfoList(const QByteArray &parentMac, int port, const QByteArray &mac)
{
    Q_UNUSED(parentMac)
    Q_UNUSED(port)
    QMutexLocker lock(&m_mutexModelDataInfo);
    // Parent and port are not stored here. The call makes sure that the device has a record and
    // notes when it was last reported.
    const int position = FindOrAppendModelDataInfo(mac);
    m_modelDataInfoList[position].SetUpdateTime(QDateTime::currentDateTime());
    return 0;
}

int CModelInfo::SetModelDataInfoListNeighbour(const QByteArray &parentMac, int port, const QByteArray &mac)
{
    return SetModelDataInfoList(parentMac, port, mac);
}

// Reads the switch in three steps: settings, then the duplicate master check, then stack data. The
// function values from the first step decide whether the other two run. A failed settings or stack
// read ends the call with -1, and what was stored before it stays.
int CModelInfo::SetModelDataInfoList_Stack(const QByteArray &mac)
{
    static const char *const kName = "CModelInfo::SetModelDataInfoList_Stack";
    uint8_t macBytes[6] = {};
    if (ConvertByteArrayToMacBytes(mac, macBytes) != 0 || IsInvalidMacAddress(macBytes, 6))
        return 0;
    {
        // Only devices already in the store are read. The lock ends with this block, so that other
        // threads are not held up while the switch answers.
        QMutexLocker lock(&m_mutexModelDataInfo);
        int position = 0;
        if (!FindModelDataInfo(mac, position))
            return 0;
    }
    CNetworkController *controller = Controller();
    if (!controller)
        return 0;
    // The line number is a parameter because __LINE__ inside the lambda would name the lambda's
    // own line for each failure.
    const auto logFailure = [](const char *operation, int code, int line) {
        OutputDebugLog(QString::asprintf("[ERR][%s][%d] %s Failed. (code:0x%08X)", kName, line, operation,
                                         static_cast<unsigned>(code)));
    };

    // Device reads run without the list mutex; each write finds the record again.
    StModelFuncInfo func;
    if (controller->IsSupportExFunction(mac, "setting-info", 2)) {
        StBulkSettingInfo setting;
        const int ret = controller->GetSettingInfo(macBytes, &setting);
        if (ret != 0) {
            logFailure("GetSettingInfo", ret, __LINE__);
            return -1;
        }
        ConvertExtFuncToFuncInfo(setting, func);
        // Taken after the device has answered. If the record disappeared meanwhile, the values are
        // dropped and no record is created for them.
        QMutexLocker lock(&m_mutexModelDataInfo);
        int position = 0;
        if (FindModelDataInfo(mac, position))
            m_modelDataInfoList[position].SetFuncInfo(func);
    }

    if ((func.GetValue(5) & 0x01) != 0 && controller->IsSupportExFunction(mac, "status-kaldo-info", 2)) {
        // A failed read leaves the status empty; there is then nothing to report.
        StBulkKaldoInfo status;
        controller->GetStatusKaldoInfo(macBytes, &status);
        KaldoMasterDuplicateCheck(mac, status);
    }

    // The value must be 2, which is also one of the conditions under which GetModelDataInfoPortCnt
    // counts the ports of a stack.
    if (controller->IsSupportExFunction(mac, "stack-info", 2) && func.GetValue(2) == 2) {
        StBulkStackInfo answer;
        const int ret = controller->GetStackInfo(macBytes, &answer);
        if (ret != 0) {
            logFailure("GetStackInfo", ret, __LINE__);
            return -1;
        }
        StStackInfo stack;
        ConvertExtFuncToStackInfoList(answer, stack);
        QMutexLocker lock(&m_mutexModelDataInfo);
        int position = 0;
        if (FindModelDataInfo(mac, position))
            m_modelDataInfoList[position].SetStackInfo(stack);
    }
    return 0;
}

int CModelInfo::KaldoMasterDuplicateCheck(const QByteArray &mac, const StBulkKaldoInfo &reply)
{
    CNetworkManager *manager = Manager();
    if (!manager)
        return 0;
    // The entries are handled one by one, each with its own notify request, so several duplicates
    // in one reply are all reported. An empty list, as after a failed read, does nothing.
    for (const StBulkKaldoInfoEntry &entry : reply.m_entryList) {
        // Cut to six bytes so that it has the length of a MAC; a shorter value stays short.
        const QByteArray otherMaster = ElementOctets(entry.m_values[3]).left(6);
        const int bits = manager->UpdateKaldoMasterDuplicate(mac, entry.m_values[2].Integer(),
                                                             entry.m_values[1].Integer(), otherMaster);
        manager->SendNotifyRequest(bits, QStringLiteral("Kaldo Master Duplicate Detected."));
    }
    return 0;
}

int CModelInfo::SetModelDataIpAddr(const QByteArray &mac, const QString &address)
{
    bool changed = false;
    {
        QMutexLocker lock(&m_mutexModelDataInfo);
        int position = 0;
        if (FindModelDataInfo(mac, position)) {
            StModelDataInfo &record = m_modelDataInfoList[position];
            // Only a known device whose address differs sets the flag. A record created below
            // already carries the address and raises no change notice.
            if (record.m_detailInfo.GetIpAddr() != address) {
                record.m_detailInfo.SetIpAddr(address);
                changed = true;
            }
        } else {
            StModelDataInfo record;
            record.SetMacAddr(mac);
            record.SetUpdateTime(QDateTime::currentDateTime());
            record.m_detailInfo.SetIpAddr(address);
            m_modelDataInfoList.append(record);
        }
    }
    // Sent after the mutex is released, so a receiver that runs directly can read the store
    // without blocking on it.
    if (changed) {
        if (CMainWindowServices *services = CMainWindowServices::GetServices())
            services->EmitNotifyIpAddrSettingChange(mac, address);
    }
    return 0;
}

int CModelInfo::SetModelDataModelName(const QByteArray &mac, const QString &name)
{
    if (IsOverLongText(name))
        return -1;
    // The length was checked before the lock, so a refused name creates no record.
    QMutexLocker lock(&m_mutexModelDataInfo);
    int position = 0;
    if (FindModelDataInfo(mac, position)) {
        StModelDataInfo &record = m_modelDataInfoList[position];
        if (record.GetModelName() != name)
            record.SetModelName(name);
        return 0;
    }
    StModelDataInfo record;
    record.SetMacAddr(mac);
    record.SetUpdateTime(QDateTime::currentDateTime());
    record.SetModelName(name);
    m_modelDataInfoList.append(record);
    return 0;
}

int CModelInfo::SetModelDataSystemName(const QByteArray &mac, const QString &name)
{
    // A known device gets the new name without a new update time; only a record created below is
    // stamped.
    QMutexLocker lock(&m_mutexModelDataInfo);
    int position = 0;
    if (FindModelDataInfo(mac, position)) {
        StModelDataInfo &record = m_modelDataInfoList[position];
        if (record.GetSystemName() != name)
            record.SetSystemName(name);
        return 0;
    }
    StModelDataInfo record;
    record.SetMacAddr(mac);
    record.SetUpdateTime(QDateTime::currentDateTime());
    record.SetSystemName(name);
    m_modelDataInfoList.append(record);
    return 0;
}

int CModelInfo::SetModelDetailInfo(const QByteArray &mac, const StModelDetailInfo &detail)
{
    QMutexLocker lock(&m_mutexModelDataInfo);
    int position = 0;
    if (!FindModelDataInfo(mac, position)) {
        position = FindOrAppendModelDataInfo(mac);
        m_modelDataInfoList[position].SetDetailInfo(detail);
        return 0;
    }
    StModelDataInfo &record = m_modelDataInfoList[position];
    StModelDetailInfo kept = detail;
    // The selected stack ID is a choice kept in the detail data, not something a new reading
    // should reset, so it is carried over. In the branch above there is no earlier choice, and the
    // detail is taken as it comes.
    kept.SetSelectStackID(record.m_detailInfo.GetSelectStackID());
    record.SetDetailInfo(kept);
    return 0;
}

// Sets the value that SetModelDetailInfo carries over. An unknown device is refused with -1, as it
// has no detail data to choose from.
int CModelInfo::SetModelSelectStackID(const QByteArray &mac, int stackId)
{
    QMutexLocker lock(&m_mutexModelDataInfo);
    int position = 0;
    if (!FindModelDataInfo(mac, position))
        return -1;
    m_modelDataInfoList[position].m_detailInfo.SetSelectStackID(stackId);
    return 0;
}

int CModelInfo::SetModelStackInfo(const QByteArray &mac, const StStackInfo &stack)
{
    QMutexLocker lock(&m_mutexModelDataInfo);
    int position = 0;
    if (!FindModelDataInfo(mac, position))
        return -1;
    m_modelDataInfoList[position].SetStackInfo(stack);
    return 0;
}

int CModelInfo::SetModelDetailUnitStatusTables(const QByteArray &mac, int tableMask,
                                               const StUnitStatusTable &table1,
                                               const StUnitStatusTable &table2,
                                               const StUnitStatusTable &table3)
{
    QMutexLocker lock(&m_mutexModelDataInfo);
    int position = 0;
    if (!FindModelDataInfo(mac, position))
        return -1;
    // Each bit of the mask releases one table: 1 the first, 2 the second, 4 the third. A mask of 5
    // replaces tables one and three and leaves the second as stored, whatever was passed for it.
    StModelDataInfo &record = m_modelDataInfoList[position];
    if (tableMask & 0x01)
        record.m_detailInfo.SetUnitStatusTable1(table1);
    if (tableMask & 0x02)
        record.m_detailInfo.SetUnitStatusTable2(table2);
    if (tableMask & 0x04)
        record.m_detailInfo.SetUnitStatusTable3(table3);
    return 0;
}

int CModelInfo::SetModelUpdateTime(const QByteArray &mac)
{
    // Read before the list mutex is taken, so the services are not called under it.
    const QByteArray selected = SelectedMacAddress();
    {
        QMutexLocker lock(&m_mutexModelDataInfo);
        int position = 0;
        if (FindModelDataInfo(mac, position))
            m_modelDataInfoList[position].SetUpdateTime(QDateTime::currentDateTime());
    }
    // The refresh request depends only on the selection, not on whether a record was found. An
    // empty MAC is ruled out because it would match an empty selection.
    if (!mac.isEmpty() && selected == mac) {
        if (CMainWindowServices *services = CMainWindowServices::GetServices()) {
            OutputDebugLog(QStringLiteral("** [Emit] NotifyListUpdateRequest  Func:%1 *****")
                               .arg(QStringLiteral("CModelInfo::SetModelUpdateTime")));
            services->EmitNotifyListUpdateRequest();
        }
    }
    return 0;
}

// ======== Ports ========

int CModelInfo::SetModelPortInfo(const QByteArray &mac, int port, int speed, quint32 txLow, quint32 txHigh,
                                 quint32 rxLow, quint32 rxHigh, int poeClass, int poeStatus, double poePower,
                                 int comboState, int mode)
{
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // With txHigh 1 and txLow 5 the result is 4294967301.
    const quint64 tx = (static_cast<quint64>(txHigh) << 32) | txLow;
    const quint64 rx = (static_cast<quint64>(rxHigh) << 32) | rxLow;
    QMutexLocker lock(&m_mutexModelDataInfo);
    const int position = FindOrAppendModelDataInfo(mac);
    StModelDataInfo &record = m_modelDataInfoList[position];
    int entry = 0;
    if (record.FindPortInfo(port, entry)) {
        StModelPortInfo &info = record.m_portInfoList[entry];
        info.SetPort(port);
        // The speed is stored as the port status, so this one value says both that the link is up
        // and how fast; UpdateModelDataInfoPortStatus writes 0 for a link that went down.
        info.SetPortStatus(speed);
        // Mode 4 (the terminal update) knows only the link.
        if (mode != 4) {
            info.SetPoeStatus(poeStatus);
            info.SetPoeClass(poeClass);
            info.SetPoeSupply(poePower);
            info.SetComboMedium(comboState);
        }
        // The counters reach an existing record only in mode 3; in other modes they are ignored.
        // Receive goes before transmit in this call, the reverse of the order of the method's own
        // parameters.
        if (mode == 3)
            info.UpdateTrafficLevels(rx, tx);
        return 0;
    }
    // A new record takes the values of all parameters, also in mode 4, as there are no earlier PoE
    // or combo values to protect.
    StModelPortInfo info(port, speed, false, static_cast<qint64>(rx), static_cast<qint64>(tx), 0, 0, 0, 0, poePower,
                         poeStatus, poeClass, comboState);
    // A traffic sample that creates the record is its first sample.
    if (mode == 3)
        info.UpdateTrafficLevels(rx, tx);
    record.AddPortInfo(info);
    return 0;
}

// For callers without traffic data. Mode 0 updates link, PoE and combo values and leaves the
// counters of an existing record alone, so the zeros passed here do not reset them.
int CModelInfo::SetModelPortInfo(const QByteArray &mac, int port, int speed, int poeClass, int poeStatus,
                                 double poePower, int comboState)
{
    return SetModelPortInfo(mac, port, speed, 0, 0, 0, 0, poeClass, poeStatus, poePower, comboState, 0);
}

int CModelInfo::SetModelPortInfoSfpRecvPortStatus(const QByteArray &mac, int port, int value)
{
    const QByteArray selected = SelectedMacAddress();
    {
        QMutexLocker lock(&m_mutexModelDataInfo);
        // The index is worked out before the list is accessed, so the reference is taken after any
        // append. It stays valid because nothing else is added to the device list within this
        // block.
        StModelDataInfo &record = m_modelDataInfoList[FindOrAppendModelDataInfo(mac)];
        int entry = 0;
        if (record.FindPortInfo(port, entry)) {
            record.m_portInfoList[entry].SetPort(port);
            record.m_portInfoList[entry].SetSfpRxStatus(value);
        } else {
            // The last two constructor arguments are the receive and send states of the SFP
            // module. Only the receive state is known here, so the other starts at 0; the next
            // method does the reverse.
            record.AddPortInfo(StModelPortInfo(port, 0, false, 0, 0, 0, 0, value, 0));
        }
    }
    NotifyConnectPortInfoUpdate(selected, mac);
    return 0;
}

int CModelInfo::SetModelPortInfoSfpSendPortStatus(const QByteArray &mac, int port, int value)
{
    const QByteArray selected = SelectedMacAddress();
    {
        QMutexLocker lock(&m_mutexModelDataInfo);
        StModelDataInfo &record = m_modelDataInfoList[FindOrAppendModelDataInfo(mac)];
        int entry = 0;
        if (record.FindPortInfo(port, entry)) {
            record.m_portInfoList[entry].SetPort(port);
            record.m_portInfoList[entry].SetSfpTxStatus(value);
        } else {
            record.AddPortInfo(StModelPortInfo(port, 0, false, 0, 0, 0, 0, 0, value));
        }
    }
    // Sent for each report, changed or not, unlike the link and loop updates below, which compare
    // first.
    NotifyConnectPortInfoUpdate(selected, mac);
    return 0;
}

int CModelInfo::UpdateModelDataInfoPortStatus(int eventCode, const QByteArray &mac, int port, int speed)
{
    // 21 link up (with its speed), 22 link down.
    if (eventCode != 21 && eventCode != 22)
        return 0;
    // A link-down event is stored as 0 whatever speed came with it. Event 21 with speed 3 gives 3,
    // event 22 with speed 3 gives 0.
    const int status = eventCode == 21 ? speed : 0;
    const QByteArray selected = SelectedMacAddress();
    bool changed = false;
    {
        QMutexLocker lock(&m_mutexModelDataInfo);
        int position = 0;
        // An event alone does not create a device record, but a known device does get a port
        // record below if the port is new.
        if (!FindModelDataInfo(mac, position))
            return 0;
        StModelDataInfo &record = m_modelDataInfoList[position];
        int entry = 0;
        if (record.FindPortInfo(port, entry)) {
            if (record.m_portInfoList.at(entry).GetPortStatus() != status) {
                record.m_portInfoList[entry].SetPortStatus(status);
                changed = true;
            }
        } else {
            record.AddPortInfo(StModelPortInfo(port, status, false, 0, 0, 0, 0, 0, 0));
            changed = true;
        }
    }
    if (changed)
        NotifyConnectPortInfoUpdate(selected, mac);
    return 0;
}

int CModelInfo::UpdateModelDataInfoLoopStatus(int eventCode, const QByteArray &mac, int port, uint8_t loop)
{
    // 2: the loop detection's report.
    if (eventCode != 2)
        return 0;
    const QByteArray selected = SelectedMacAddress();
    bool changed = false;
    {
        QMutexLocker lock(&m_mutexModelDataInfo);
        int position = 0;
        if (!FindModelDataInfo(mac, position))
            return 0;
        StModelDataInfo &record = m_modelDataInfoList[position];
        int entry = 0;
        if (record.FindPortInfo(port, entry)) {
            // Any non-zero report counts as a loop here, and the stored flag is compared in that
            // reduced form, so a repeated report causes no notice.
            if (record.m_portInfoList.at(entry).GetLoopStatus() != (loop != 0)) {
                record.m_portInfoList[entry].SetLoopStatus(loop != 0);
                changed = true;
            }
        } else if (loop == 1) {
            // For a port without a record, only a report of 1 creates one. A report of 0 would add
            // a record that says nothing.
            record.AddPortInfo(StModelPortInfo(port, 0, true, 0, 0, 0, 0, 0, 0));
            changed = true;
        }
    }
    if (changed)
        NotifyConnectPortInfoUpdate(selected, mac);
    return 0;
}

int CModelInfo::DelModelPortInfo(const QByteArray &mac, int port, bool keepLooped)
{
    QMutexLocker lock(&m_mutexModelDataInfo);
    int position = 0;
    if (!FindModelDataInfo(mac, position))
        return 0;
    StModelDataInfo &record = m_modelDataInfoList[position];
    // Walks from the end because a removal shifts the later entries down; going forward would skip
    // the one after each removal. All records of the port are removed, not just the first.
    for (int i = record.m_portInfoList.size() - 1; i >= 0; --i) {
        const StModelPortInfo &info = record.m_portInfoList.at(i);
        if (info.GetPort() != port)
            continue;
        // A port that the loop detection cut keeps its loop mark.
        if (keepLooped && info.GetLoopStatus())
            continue;
        record.m_portInfoList.removeAt(i);
    }
    // The access point data belongs to the device, not to the port, and is reset whether or not a
    // port record was removed above.
    record.SetWirelessApInfo(StWirelessApInfo());
    return 0;
}

int CModelInfo::SetModelPortInfoConfirmationSurveivalState(const QByteArray &mac, int port, bool flag, int state)
{
    const QByteArray selected = SelectedMacAddress();
    {
        QMutexLocker lock(&m_mutexModelDataInfo);
        StModelDataInfo &record = m_modelDataInfoList[FindOrAppendModelDataInfo(mac)];
        int entry = 0;
        if (record.FindPortSurvivalInfo(port, entry)) {
            record.m_portSurvivalInfoList[entry].SetConfirmExist(flag);
            record.m_portSurvivalInfoList[entry].SetConfirmState(state);
        } else {
            // The constructor takes port, watch flag and watch state, then pause state and pause
            // value. The pause part is not known yet and starts at 1 and 0.
            record.AddPortSurvivalInfo(StPortSurvivalInfo(port, flag, state, 1, 0));
        }
    }
    NotifyConnectPortInfoUpdate(selected, mac);
    return 0;
}

// True means that the port is being watched and the state was stored. An unknown device, an
// unknown port and a port whose watch is off all give false, and nothing is created for them.
bool CModelInfo::SetModelPortInfoConfirmationStateIfWatched(const QByteArray &mac, int port, int state)
{
    const QByteArray selected = SelectedMacAddress();
    {
        QMutexLocker lock(&m_mutexModelDataInfo);
        int index = 0;
        if (!FindModelDataInfo(mac, index))
            return false;
        StModelDataInfo &record = m_modelDataInfoList[index];
        int entry = 0;
        // The flag is tested under the same lock that covers the write, so a watch that another
        // thread switches off cannot fall between the test and the new state.
        if (!record.FindPortSurvivalInfo(port, entry) || !record.m_portSurvivalInfoList[entry].GetConfirmExist())
            return false;
        record.m_portSurvivalInfoList[entry].SetConfirmState(state);
    }
    NotifyConnectPortInfoUpdate(selected, mac);
    return true;
}

int CModelInfo::SetModelPortInfoPoEAutoPauseState(const QByteArray &mac, int port, int state, int value)
{
    const QByteArray selected = SelectedMacAddress();
    {
        QMutexLocker lock(&m_mutexModelDataInfo);
        StModelDataInfo &record = m_modelDataInfoList[FindOrAppendModelDataInfo(mac)];
        int entry = 0;
        // Updates the pause half of the record and leaves the watch flag and state alone.
        // SetModelPortInfoConfirmationSurveivalState writes the other half, so the two kinds of
        // report do not overwrite each other.
        if (record.FindPortSurvivalInfo(port, entry)) {
            record.m_portSurvivalInfoList[entry].SetPoePauseState(state);
            record.m_portSurvivalInfoList[entry].SetPoePauseValue(value);
        } else {
            // A record created by a pause report starts unwatched, so
            // SetModelPortInfoConfirmationStateIfWatched passes over the port until the watch is
            // switched on.
            record.AddPortSurvivalInfo(StPortSurvivalInfo(port, false, 0, state, value));
        }
    }
    NotifyConnectPortInfoUpdate(selected, mac);
    return 0;
}

// ======== VLAN records ========

int CModelInfo::UpdateModelVlanInfo(const QByteArray &mac, const QList<StPortVlanInfo> &list, int notify)
{
    const QByteArray selected = SelectedMacAddress();
    {
        QMutexLocker lock(&m_mutexModelDataInfo);
        // The stored list is replaced whole, so ports missing from the new list lose their VLAN
        // entry, and an empty list clears them all. A device without a record gets one.
        m_modelDataInfoList[FindOrAppendModelDataInfo(mac)].SetVlanInfoList(list);
    }
    // The refresh goes out after the lock has ended. A caller that passes 0 for notify gets the
    // data stored without one, even for the selected device.
    if (notify && !mac.isEmpty() && selected == mac) {
        if (CMainWindowServices *services = CMainWindowServices::GetServices()) {
            OutputDebugLog(QStringLiteral("** [Emit] NotifyListUpdateRequest *****"));
            services->EmitNotifyListUpdateRequest();
        }
    }
    return 0;
}
