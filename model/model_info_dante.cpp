// The Dante information of a device record.

#include "model_info.h"

#include "main_window_services.h"
#include "network_controller.h"
#include "tzn_standard_c_lib.h"

#include <QMutexLocker>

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

int CModelInfo::GetDanteInfo(const QByteArray &mac, StDanteInfo &out)
{
    QMutexLocker lock(&m_mutexModelDataInfo);
    int position = 0;
    if (SearchModelDataInfo(mac, m_modelDataInfoList, position))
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

int CModelInfo::SetDanteInfo(const QByteArray &mac, const StDanteInfo &info)
{
    QMutexLocker lock(&m_mutexModelDataInfo);
    m_modelDataInfoList[FindOrAppendModelDataInfo(mac)].m_danteInfo = info;
    return 0;
}
