#include "model_info.h"

#include "add_device_info.h"
#include "main_window_services.h"

#include <QDebug>
#include <QMutexLocker>

CModelInfo::CModelInfo(QObject *mainWindow)
    : QObject(nullptr)
{
    Q_UNUSED(mainWindow)
    {
        QMutexLocker lock(&m_mutexModelDataInfo);
        m_modelDataInfoList.clear();
    }
    CreateUpdateThreads();
}

CModelInfo::~CModelInfo()
{
    DeleteRemainingThreads();
}

bool CModelInfo::SearchModelDataInfo(const QByteArray &mac, const QList<StModelDataInfo> &list,
                                     int &position)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).m_macAddr == mac) {
            position = i;
            return true;
        }
    }
    position = list.size();
    return false;
}

int CModelInfo::GetModelDataInfo(const QByteArray &mac, StModelDataInfo &out)
{
    QMutexLocker lock(&m_mutexModelDataInfo);
    int position = 0;
    if (SearchModelDataInfo(mac, m_modelDataInfoList, position))
        out = m_modelDataInfoList.at(position);
    return 0;
}

int CModelInfo::GetModelNo(const QByteArray &mac)
{
    StModelDataInfo record;
    GetModelDataInfo(mac, record);
    return GetModelNo(mac, record);
}

int CModelInfo::GetModelNo(const QByteArray &mac, const StModelDataInfo &record)
{
    if (IsModelTypeDante(mac, record) == 0)
        return CAddDeviceInfoManager::kDanteIndex;
    const int index = CAddDeviceInfoManager::GetInstance()->GetIndex(record.GetModelName());
    if (index != CAddDeviceInfoManager::kEmptyIndex)
        return index;
    return record.GetModelName().isEmpty() ? CAddDeviceInfoManager::kEmptyIndex
                                           : CAddDeviceInfoManager::kUnknownIndex;
}

int CModelInfo::IsModelTypeDante(const QByteArray &mac, const StModelDataInfo &record)
{
    Q_UNUSED(mac)
    const CMainWindowServices *services = CMainWindowServices::GetServices();
    if (!services || !services->IsDanteEnable())
        return -1;
    return record.GetDanteFlag() ? 0 : -1;
}

int CModelInfo::SetModelDataModelName(const QByteArray &mac, const QString &name)
{
    QMutexLocker lock(&m_mutexModelDataInfo);
    int position = 0;
    if (!SearchModelDataInfo(mac, m_modelDataInfoList, position)) {
        StModelDataInfo record;
        record.m_macAddr = mac;
        m_modelDataInfoList.append(record);
        position = m_modelDataInfoList.size() - 1;
    }
    StModelDataInfo &record = m_modelDataInfoList[position];
    record.m_modelName = name;
    record.m_updateTime = QDateTime::currentDateTime();
    return 0;
}

int CModelInfo::GetModelDetailInfo(const QByteArray &mac, StModelDetailInfo &out)
{
    QMutexLocker lock(&m_mutexModelDataInfo);
    int position = 0;
    if (SearchModelDataInfo(mac, m_modelDataInfoList, position))
        out = m_modelDataInfoList.at(position).m_detailInfo;
    return 0;
}

int CModelInfo::SetModelDetailInfo(const QByteArray &mac, const StModelDetailInfo &detail)
{
    QMutexLocker lock(&m_mutexModelDataInfo);
    int position = 0;
    if (!SearchModelDataInfo(mac, m_modelDataInfoList, position))
        return -1;
    StModelDataInfo &record = m_modelDataInfoList[position];
    record.m_detailInfo = detail;
    record.m_updateTime = QDateTime::currentDateTime();
    return 0;
}

int CModelInfo::SetModelDetailUnitStatusTables(const QByteArray &mac, int tableMask,
                                               const StUnitStatusTable &table1,
                                               const StUnitStatusTable &table2,
                                               const StUnitStatusTable &table3)
{
    QMutexLocker lock(&m_mutexModelDataInfo);
    int position = 0;
    if (!SearchModelDataInfo(mac, m_modelDataInfoList, position))
        return -1;
    StModelDataInfo &record = m_modelDataInfoList[position];
    if (tableMask & 0x01)
        record.m_detailInfo.SetUnitStatusTable1(table1);
    if (tableMask & 0x02)
        record.m_detailInfo.SetUnitStatusTable2(table2);
    if (tableMask & 0x04)
        record.m_detailInfo.SetUnitStatusTable3(table3);
    record.m_updateTime = QDateTime::currentDateTime();
    return 0;
}

uint8_t CModelInfo::GetModelFwUpdateExec(const QByteArray &mac)
{
    QMutexLocker lock(&m_mutexModelDataInfo);
    int position = 0;
    if (!SearchModelDataInfo(mac, m_modelDataInfoList, position))
        return 0;
    return m_modelDataInfoList.at(position).m_fwUpdateExec ? 1 : 0;
}

int CModelInfo::SetModelFwUpdateExec(const QByteArray &mac, uint8_t flag)
{
    QMutexLocker lock(&m_mutexModelDataInfo);
    int position = 0;
    if (!SearchModelDataInfo(mac, m_modelDataInfoList, position))
        return -1;
    m_modelDataInfoList[position].m_fwUpdateExec = flag != 0;
    return 0;
}

void CModelInfo::EmitNotifyStatusFWUpdate(qint64 value, const StTznRetWithSwitchResult &result, int flag)
{
    qDebug().noquote() << "** [Emit] NotifyStatusFWUpdate *****";
    emit NotifyStatusFWUpdate(value, result.result, result.switchResult, result.otherError);
    if (flag == 0)
        emit NotifyStatusFWUpdateSetting(value, result.result, result.switchResult, result.otherError);
}

// ---- Not yet filled in ----
int CModelInfo::LockModelDataInfoList(const char *) { return 0; }
int CModelInfo::UnlockModelDataInfoList(const char *) { return 0; }
int CModelInfo::LockModelLabelInfoList(const char *) { return 0; }
int CModelInfo::UnlockModelLabelInfoList(const char *) { return 0; }
int CModelInfo::LockDanteMakerThreadList(const char *) { return 0; }
int CModelInfo::UnlockDanteMakerThreadList(const char *) { return 0; }
int CModelInfo::LockDanteDevNameThreadList(const char *) { return 0; }
int CModelInfo::UnlockDanteDevNameThreadList(const char *) { return 0; }
int CModelInfo::GetModelDataInfoList(QList<StModelDataInfo> &) { return 0; }
int CModelInfo::GetModelPortInfo(const QByteArray &, QList<StModelPortInfo> &) { return 0; }
int CModelInfo::GetModelVlanInfo(const QByteArray &, int, StPortVlanInfo &) { return 0; }
int CModelInfo::GetModelDataInfoPortCnt(const QByteArray &) { return 0; }
int CModelInfo::GetModelType(const QByteArray &) { return 4; }
int CModelInfo::GetModelNo(const uint8_t *) { return 0; }
int CModelInfo::GetStackStatus(const uint8_t *) { return 0; }
int CModelInfo::GetStackStatus(const QByteArray &) { return 0; }
uint8_t CModelInfo::GetModelFwUpdateExec(const uint8_t *) { return 0; }
QString CModelInfo::GetModelDataDispName(const QByteArray &) { return QString(); }
QString CModelInfo::GetModelDispName(const QByteArray &) { return QString(); }
bool CModelInfo::IsWirelessConnectTerm(const QByteArray &) { return false; }
int CModelInfo::IsModelTypeSwitch(const QByteArray &, const StModelDataInfo &) { return -1; }
int CModelInfo::IsModelTypeWirelessAp(const QByteArray &, const StModelDataInfo &) { return -1; }
int CModelInfo::IsModelTypeOther(const QByteArray &, const StModelDataInfo &) { return -1; }
QString CModelInfo::CreateDefaultLabelName(const StModelDataInfo &) { return QString(); }
int CModelInfo::GetKaldoDuplicateDataMap(const QByteArray &, QMap<QByteArray, qint64> &) { return -1; }
int CModelInfo::SetKaldoDuplicateDataMap(const QByteArray &, const QMap<QByteArray, qint64> &) { return -1; }
int CModelInfo::ClearKaldoDuplicateDataMap(const QByteArray &) { return -1; }
int CModelInfo::UpdateModelDataInfoModelNo(const QByteArray &) { return 0; }
int CModelInfo::SetPortStatisticsOption(uint8_t) { return 0; }
int CModelInfo::DeleteLabelSettingFileEvent() { return 0; }
int CModelInfo::SetModelDataInfoList(const StNetworkSearchInfo &) { return 0; }
int CModelInfo::SetModelDataInfoList(const StTermConnectInfo &) { return 0; }
int CModelInfo::SetModelDataInfoList(const QByteArray &, int, const QByteArray &) { return 0; }
int CModelInfo::SetModelDataInfoListFromSearch(const StNetworkSearchInfo &) { return 0; }
int CModelInfo::SetModelDataInfoListNeighbour(const QByteArray &, int, const QByteArray &) { return 0; }
int CModelInfo::SetModelDataInfoList_Stack(const QByteArray &) { return 0; }
int CModelInfo::KaldoMasterDuplicateCheck(const QByteArray &, const StBulkKaldoInfo &) { return 0; }
int CModelInfo::SetModelDataIpAddr(const QByteArray &, const QString &) { return 0; }
int CModelInfo::SetModelDataSystemName(const QByteArray &, const QString &) { return 0; }
int CModelInfo::SetModelUpdateTime(const QByteArray &) { return 0; }
int CModelInfo::SetModelPortInfo(const QByteArray &, int, int, quint32, quint32, quint32, quint32, int, int, double, int, int) { return 0; }
int CModelInfo::SetModelPortInfo(const QByteArray &, int, int, int, int, double, int) { return 0; }
int CModelInfo::SetModelPortInfoSfpRecvPortStatus(const QByteArray &, int, int) { return 0; }
int CModelInfo::SetModelPortInfoSfpSendPortStatus(const QByteArray &, int, int) { return 0; }
int CModelInfo::UpdateModelDataInfoPortStatus(int, const QByteArray &, int, int) { return 0; }
int CModelInfo::UpdateModelDataInfoLoopStatus(int, const QByteArray &, int, uint8_t) { return 0; }
int CModelInfo::DelModelPortInfo(const QByteArray &, int, bool) { return 0; }
int CModelInfo::SetModelPortInfoConfirmationSurveivalState(const QByteArray &, int, bool, int) { return 0; }
int CModelInfo::SetModelPortInfoPoEAutoPauseState(const QByteArray &, int, int, int) { return 0; }
int CModelInfo::UpdateModelVlanInfo(const QByteArray &, const QList<StPortVlanInfo> &, int) { return 0; }
