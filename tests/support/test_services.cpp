/*
 * Stands in for the main window's record store and services, in memory. CTestStore keeps one
 * record per MAC behind m_mutex, with Find() and Record() doing the lookup for the other calls.
 * Some setters create a missing record, others return -1 for it, and a few calls just log their
 * arguments as text. CTestServices answers from values the test puts in and notes progress,
 * requests and signals under m_mxProgress, to be read back as copies.
 */
#include "test_services.h"

#include "add_device_info.h"
#include "tzn_standard_c_lib.h"

#include <QMutexLocker>

StModelDataInfo MakeRecord(const QByteArray &mac, const QString &modelName)
{
    StModelDataInfo record;
    record.SetMacAddr(mac);
    record.SetModelName(modelName);
    return record;
}

// The caller must hold m_mutex for as long as it uses the pointer, which points into m_records and
// may dangle once the list changes.
StModelDataInfo *CTestStore::Find(const QByteArray &mac)
{
    for (StModelDataInfo &record : m_records) {
        if (record.m_macAddr == mac)
            return &record;
    }
    return nullptr;
}

// Finds or creates, so repeated calls for a MAC share one record. The lock rule of Find() applies,
// and a later call that appends may leave the reference dangling.
StModelDataInfo &CTestStore::Record(const QByteArray &mac)
{
    if (StModelDataInfo *record = Find(mac))
        return *record;
    StModelDataInfo record;
    record.SetMacAddr(mac);
    m_records.append(record);
    return m_records.last();
}

void CTestStore::Add(const QByteArray &mac, const QString &modelName, const QString &firmwareRevision,
                     const QString &serial)
{
    QMutexLocker lock(&m_mutex);
    StModelDataInfo &record = Record(mac);
    record.SetModelName(modelName);
    StModelDetailInfo detail = record.GetDetailInfo();
    detail.SetFirmwareRevision(firmwareRevision);
    detail.SetSerialNo(serial);
    record.SetDetailInfo(detail);
}

void CTestStore::AddRecord(const StModelDataInfo &record)
{
    QMutexLocker lock(&m_mutex);
    Record(record.m_macAddr) = record;
}

void CTestStore::SetFuncInfo(const QByteArray &mac, const StModelFuncInfo &info)
{
    QMutexLocker lock(&m_mutex);
    Record(mac).SetFuncInfo(info);
}

void CTestStore::Clear()
{
    QMutexLocker lock(&m_mutex);
    m_records.clear();
    m_neighbours.clear();
    m_droppedPorts.clear();
    m_portInfos.clear();
    m_portStatusCalls.clear();
    m_configApplyInfos.clear();
    m_vlanUpdates = 0;
}

// An unknown MAC leaves out as it was and still returns 0, so the caller must pass in a fresh
// record, as GetModelNo() does.
int CTestStore::GetModelDataInfo(const QByteArray &mac, StModelDataInfo &out)
{
    QMutexLocker lock(&m_mutex);
    if (const StModelDataInfo *record = Find(mac))
        out = *record;
    return 0;
}

// The Dante case wins over the model table, but needs both the service switch and the record's
// flag. After that, a name the table lacks gives kUnknownIndex and an empty name kEmptyIndex. The
// lock is taken inside GetModelDataInfo().
int CTestStore::GetModelNo(const QByteArray &mac)
{
    StModelDataInfo record;
    GetModelDataInfo(mac, record);
    const CMainWindowServices *services = CMainWindowServices::GetServices();
    if (services && services->IsDanteEnable() && record.GetDanteFlag())
        return CAddDeviceInfoManager::kDanteIndex;
    const int index = CAddDeviceInfoManager::GetInstance()->GetIndex(record.GetModelName());
    if (index != CAddDeviceInfoManager::kEmptyIndex)
        return index;
    return record.GetModelName().isEmpty() ? CAddDeviceInfoManager::kEmptyIndex
                                           : CAddDeviceInfoManager::kUnknownIndex;
}

int CTestStore::GetModelDetailInfo(const QByteArray &mac, StModelDetailInfo &out)
{
    QMutexLocker lock(&m_mutex);
    if (const StModelDataInfo *record = Find(mac))
        out = record->GetDetailInfo();
    return 0;
}

int CTestStore::SetModelDetailInfo(const QByteArray &mac, const StModelDetailInfo &detail)
{
    QMutexLocker lock(&m_mutex);
    Record(mac).SetDetailInfo(detail);
    return 0;
}

// The mask picks the tables: 0x05 sets tables 1 and 3 and leaves 2 alone. Unlike
// SetModelDetailInfo(), this does not create a record; an unknown MAC gives -1.
int CTestStore::SetModelDetailUnitStatusTables(const QByteArray &mac, int tableMask,
                                               const StUnitStatusTable &table1,
                                               const StUnitStatusTable &table2,
                                               const StUnitStatusTable &table3)
{
    QMutexLocker lock(&m_mutex);
    StModelDataInfo *record = Find(mac);
    if (!record)
        return -1;
    StModelDetailInfo detail = record->GetDetailInfo();
    if (tableMask & 0x01)
        detail.SetUnitStatusTable1(table1);
    if (tableMask & 0x02)
        detail.SetUnitStatusTable2(table2);
    if (tableMask & 0x04)
        detail.SetUnitStatusTable3(table3);
    record->SetDetailInfo(detail);
    return 0;
}

uint8_t CTestStore::GetModelFwUpdateExec(const QByteArray &mac)
{
    QMutexLocker lock(&m_mutex);
    const StModelDataInfo *record = Find(mac);
    return record && record->m_fwUpdateExec ? 1 : 0;
}

// A non-zero flag is stored as set, so 3 reads back as 1 from GetModelFwUpdateExec(), which gives
// 0 for an unknown MAC too.
int CTestStore::SetModelFwUpdateExec(const QByteArray &mac, uint8_t flag)
{
    QMutexLocker lock(&m_mutex);
    StModelDataInfo *record = Find(mac);
    if (!record)
        return -1;
    record->m_fwUpdateExec = flag != 0;
    return 0;
}

void CTestStore::EmitNotifyStatusFWUpdate(qint64 value, const StTznRetWithSwitchResult &result, int flag)
{
    emit NotifyStatusFWUpdate(value, result.result, result.switchResult, result.otherError);
    if (flag == 0)
        emit NotifyStatusFWUpdateSetting(value, result.result, result.switchResult, result.otherError);
}

// A MAC of the wrong length gives 4 before the store is asked. Categories 0 and 2 are passed on,
// ahead of the name test; otherwise a record with a name gives 3, for example one of category 1,
// and one without gives 4.
int CTestStore::GetModelType(const QByteArray &mac)
{
    if (!IsMacAddressLength(mac))
        return 4;
    StModelDataInfo record;
    GetModelDataInfo(mac, record);
    const CAddDeviceInfoManager *table = CAddDeviceInfoManager::GetInstance();
    const int category = table->GetCategory(table->GetIndex(record.GetModelName()));
    if (category == 0)
        return 0;
    if (category == 2)
        return 2;
    return record.GetModelName().isEmpty() ? 4 : 3;
}

// The caller holds m_mutex. A missing port gets a new entry, and the code counts on
// AddPortSurvivalInfo() to put it last: with two entries before, the size becomes 3 and position
// 2.
StPortSurvivalInfo &CTestStore::SurvivalEntry(const QByteArray &mac, int port)
{
    StModelDataInfo &record = Record(mac);
    int position = 0;
    if (!record.FindPortSurvivalInfo(port, position)) {
        record.AddPortSurvivalInfo(StPortSurvivalInfo(port, false, 0, 1, 0));
        position = record.m_portSurvivalInfoList.size() - 1;
    }
    return record.m_portSurvivalInfoList[position];
}

int CTestStore::SetModelPortInfoConfirmationSurveivalState(const QByteArray &mac, int port, bool watched,
                                                           int state)
{
    QMutexLocker lock(&m_mutex);
    StPortSurvivalInfo &entry = SurvivalEntry(mac, port);
    entry.SetConfirmExist(watched);
    entry.SetConfirmState(state);
    return 0;
}

// Test and change share one lock, so another thread cannot end the watch in between. A missing
// entry is created even when the result is false.
bool CTestStore::SetModelPortInfoConfirmationStateIfWatched(const QByteArray &mac, int port, int state)
{
    QMutexLocker lock(&m_mutex);
    StPortSurvivalInfo &entry = SurvivalEntry(mac, port);
    if (!entry.GetConfirmExist())
        return false;
    entry.SetConfirmState(state);
    return true;
}

int CTestStore::SetModelPortInfoPoEAutoPauseState(const QByteArray &mac, int port, int state, int value)
{
    QMutexLocker lock(&m_mutex);
    StPortSurvivalInfo &entry = SurvivalEntry(mac, port);
    entry.SetPoePauseState(state);
    entry.SetPoePauseValue(value);
    return 0;
}

// The pair is ordered, apMac first. m_apSubMacs is read without a lock, so fill it before other
// threads can call this.
int CTestServices::CheckApSubMacAddress(const QByteArray &apMac, const QByteArray &mac) const
{
    return m_apSubMacs.contains(qMakePair(apMac, mac)) ? -1 : 0;
}

void CTestServices::EmitRequestConfirmExecutionThreadInfChange(const QByteArray &mac,
                                                               const QByteArray &parentMac, uint port)
{
    QMutexLocker lock(&m_mxProgress);
    StConfirmRequest request;
    request.m_macAddr = mac;
    request.m_parentMacAddr = parentMac;
    request.m_port = port;
    m_confirmRequests.append(request);
}

QList<CTestServices::StConfirmRequest> CTestServices::ConfirmRequests() const
{
    return Copy(m_confirmRequests);
}

void CTestServices::ClearConfirmRequests()
{
    QMutexLocker lock(&m_mxProgress);
    m_confirmRequests.clear();
}

QString CTestServices::GetSettingIniData(int keyId) const
{
    return m_settingIni.value(keyId, QStringLiteral(""));
}

// The receiver runs with m_mxProgress held, so it must not wait for a thread that needs that lock.
// The same goes for SetFwReplyCount().
void CTestServices::SetFwMaxReplyCount(int count)
{
    QMutexLocker lock(&m_mxProgress);
    m_fw.m_max = count;
    if (m_fwMaxReceiver)
        m_fwMaxReceiver(count);
}

void CTestServices::SetFwReplyCount(int count, const unsigned char *mac)
{
    QMutexLocker lock(&m_mxProgress);
    m_fw.m_counts.append(count);
    // A null mac is kept as an empty array; otherwise six bytes are copied out of the caller's
    // buffer. Count and MAC are appended under one lock, so equal positions in FwCounts() and
    // FwCountMacs() belong together.
    const QByteArray target = mac ? QByteArray(reinterpret_cast<const char *>(mac), 6) : QByteArray();
    m_fwCountMacs.append(target);
    if (m_fwCountReceiver)
        m_fwCountReceiver(count, target);
}

// Since the receivers run under this lock, a call in progress on another thread is waited for.
// Once this returns, the old receivers are no longer called and what they refer to may go. An
// empty function turns its reports off.
void CTestServices::SetFwProgressReceiver(std::function<int(int)> max,
                                          std::function<void(int, const QByteArray &)> count)
{
    QMutexLocker lock(&m_mxProgress);
    m_fwMaxReceiver = std::move(max);
    m_fwCountReceiver = std::move(count);
}

int CTestServices::GetSlavesInfo(const char *caller, int line, QList<SlavesInfo> *out) const
{
    if (!out)
        return CMainWindowServices::GetSlavesInfo(caller, line, out);
    *out = m_slaves;
    return 0;
}

// The inner block gives the lock back before forwarding, so the receiver may read ConfigMax() or
// take its time without holding up other threads. SetConfigReplyCount() does the same.
void CTestServices::SetConfigMaxReplyCount(int count)
{
    {
        QMutexLocker lock(&m_mxProgress);
        m_config.m_max = count;
    }
    if (m_forwardConfigMax)
        m_forwardConfigMax(count);
}

void CTestServices::SetConfigReplyCount(int count)
{
    {
        QMutexLocker lock(&m_mxProgress);
        m_config.m_counts.append(count);
    }
    if (m_forwardConfigCount)
        m_forwardConfigCount(count);
}

// Takes the member by reference, so that its data is read only once the lock is held; the returned
// copy is made before the locker lets go.
template <class T>
T CTestServices::Copy(const T &recorded) const
{
    QMutexLocker lock(&m_mxProgress);
    return recorded;
}

int CTestServices::FwMax() const { return Copy(m_fw.m_max); }
QList<int> CTestServices::FwCounts() const { return Copy(m_fw.m_counts); }
QList<QByteArray> CTestServices::FwCountMacs() const { return Copy(m_fwCountMacs); }
int CTestServices::ConfigMax() const { return Copy(m_config.m_max); }
QList<int> CTestServices::ConfigCounts() const { return Copy(m_config.m_counts); }

void CTestServices::ClearProgress()
{
    QMutexLocker lock(&m_mxProgress);
    m_fw = StProgress();
    m_fwCountMacs.clear();
    m_config = StProgress();
}

namespace {

// Parent 0A 0B, port 3 and MAC 0C 0D give "0a0b/3/0c0d"; an empty MAC leaves "0a0b/3/", the form
// DelModelPortInfo() logs. Hex text holds no percent sign, so the chained arg() calls cannot
// mistake it for a placeholder.
QString LinkText(const QByteArray &parentMac, int port, const QByteArray &mac)
{
    return QStringLiteral("%1/%2/%3").arg(QString::fromLatin1(parentMac.toHex())).arg(port)
        .arg(QString::fromLatin1(mac.toHex()));
}

} // namespace

int CTestStore::SetModelDataInfoListNeighbour(const QByteArray &parentMac, int port, const QByteArray &mac)
{
    QMutexLocker lock(&m_mutex);
    m_neighbours.append(LinkText(parentMac, port, mac));
    return 0;
}

int CTestStore::DelModelPortInfo(const QByteArray &parentMac, int port, bool)
{
    QMutexLocker lock(&m_mutex);
    m_droppedPorts.append(LinkText(parentMac, port, QByteArray()));
    return 0;
}

QStringList CTestStore::Neighbours() const
{
    QMutexLocker lock(&m_mutex);
    return m_neighbours;
}

QStringList CTestStore::DroppedPorts() const
{
    QMutexLocker lock(&m_mutex);
    return m_droppedPorts;
}

int CTestStore::SetModelDataIpAddr(const QByteArray &mac, const QString &address)
{
    QMutexLocker lock(&m_mutex);
    Record(mac).m_detailInfo.SetIpAddr(address);
    return 0;
}

// The new list replaces the old one, and the count rises even when both are equal, so
// VlanUpdates() tells calls, not changes.
int CTestStore::UpdateModelVlanInfo(const QByteArray &mac, const QList<StPortVlanInfo> &list, int)
{
    QMutexLocker lock(&m_mutex);
    Record(mac).SetVlanInfoList(list);
    ++m_vlanUpdates;
    return 0;
}

int CTestStore::SetModelPortInfo(const QByteArray &mac, int port, int speed, int poeClass, int poeStatus,
                                 double poePower, int comboState)
{
    QMutexLocker lock(&m_mutex);
    m_portInfos.append(QStringLiteral("%1/%2/%3/%4/%5/%6/%7")
                           .arg(QString::fromLatin1(mac.toHex()))
                           .arg(port)
                           .arg(speed)
                           .arg(poeClass)
                           .arg(poeStatus)
                           .arg(poePower)
                           .arg(comboState));
    return 0;
}

int CTestStore::VlanUpdates() const
{
    QMutexLocker lock(&m_mutex);
    return m_vlanUpdates;
}

QStringList CTestStore::PortInfos() const
{
    QMutexLocker lock(&m_mutex);
    return m_portInfos;
}

int CTestStore::GetKaldoDuplicateDataMap(const QByteArray &mac, QMap<QByteArray, qint64> &out)
{
    QMutexLocker lock(&m_mutex);
    const StModelDataInfo *record = Find(mac);
    if (!record)
        return -1;
    out = record->m_kaldoDuplicateMap;
    return 0;
}

// Does not create a record: an unknown MAC gives -1, while ClearKaldoDuplicateDataMap() returns 0
// for it, there being nothing to clear.
int CTestStore::SetKaldoDuplicateDataMap(const QByteArray &mac, const QMap<QByteArray, qint64> &map)
{
    QMutexLocker lock(&m_mutex);
    StModelDataInfo *record = Find(mac);
    if (!record)
        return -1;
    record->m_kaldoDuplicateMap = map;
    return 0;
}

int CTestStore::ClearKaldoDuplicateDataMap(const QByteArray &mac)
{
    QMutexLocker lock(&m_mutex);
    if (StModelDataInfo *record = Find(mac))
        record->m_kaldoDuplicateMap.clear();
    return 0;
}

int CTestStore::GetDanteInfo(const QByteArray &mac, StDanteInfo &out)
{
    QMutexLocker lock(&m_mutex);
    if (const StModelDataInfo *record = Find(mac))
        out = record->m_danteInfo;
    return 0;
}

int CTestStore::SetDanteInfo(const QByteArray &mac, const StDanteInfo &info)
{
    QMutexLocker lock(&m_mutex);
    Record(mac).m_danteInfo = info;
    return 0;
}

int CTestStore::UpdateModelDataInfoLoopStatus(int, const QByteArray &mac, int port, uint8_t loop)
{
    QMutexLocker lock(&m_mutex);
    // The loop and SFP calls share one list, told apart by the leading word, so a test can check
    // their order too.
    m_portStatusCalls << QStringLiteral("loop %1/%2/%3").arg(QString::fromLatin1(mac.toHex())).arg(port).arg(loop);
    return 0;
}

int CTestStore::SetModelPortInfoSfpRecvPortStatus(const QByteArray &mac, int port, int value)
{
    QMutexLocker lock(&m_mutex);
    m_portStatusCalls << QStringLiteral("sfprecv %1/%2/%3").arg(QString::fromLatin1(mac.toHex())).arg(port).arg(value);
    return 0;
}

int CTestStore::SetModelPortInfoSfpSendPortStatus(const QByteArray &mac, int port, int value)
{
    QMutexLocker lock(&m_mutex);
    m_portStatusCalls << QStringLiteral("sfpsend %1/%2/%3").arg(QString::fromLatin1(mac.toHex())).arg(port).arg(value);
    return 0;
}

QStringList CTestStore::PortStatusCalls() const
{
    QMutexLocker lock(&m_mutex);
    return m_portStatusCalls;
}

void CTestServices::Record(const QString &signal)
{
    QMutexLocker lock(&m_mxProgress);
    m_emitted.append(signal);
}

QStringList CTestServices::Emitted() const
{
    return Copy(m_emitted);
}

void CTestServices::ClearEmitted()
{
    QMutexLocker lock(&m_mxProgress);
    m_emitted.clear();
}

// Kept in a map apart from the records, so no record is created; a MAC without an entry reads as
// 0.
void CTestStore::SetPortCount(const QByteArray &mac, int count)
{
    QMutexLocker lock(&m_mutex);
    m_portCounts.insert(mac, count);
}

int CTestStore::GetModelDataInfoPortCnt(const QByteArray &mac)
{
    QMutexLocker lock(&m_mutex);
    return m_portCounts.value(mac, 0);
}

int CTestStore::ChangeConfigApplyInfo(const QByteArray &mac, const QString &applyTime, const QString &applyFile)
{
    QMutexLocker lock(&m_mutex);
    // The three-argument arg() fills its places in one pass, so a percent sign in the file name is
    // not taken for a place of its own.
    m_configApplyInfos << QStringLiteral("%1|%2|%3").arg(QString::fromLatin1(mac.toHex()), applyTime, applyFile);
    return 0;
}

QStringList CTestStore::ConfigApplyInfos() const
{
    QMutexLocker lock(&m_mutex);
    return m_configApplyInfos;
}

