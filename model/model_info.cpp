#include "model_info.h"

#include "add_device_info.h"
#include "main_window_services.h"

#include <QMutexLocker>

CModelInfo::CModelInfo(QObject *mainWindow)
    : QObject(nullptr)
{
    Q_UNUSED(mainWindow)
    QMutexLocker lock(&m_mutexModelDataInfo);
    m_modelDataInfoList.clear();
}

CModelInfo::~CModelInfo() = default;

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
