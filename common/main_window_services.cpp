#include "main_window_services.h"

#include "tzn_result.h"
#include "tzn_standard_c_lib.h"

#include <QFile>
#include <QSettings>

#include <atomic>
#include <cstring>

namespace {
std::atomic<CMainWindowServices *> g_services{nullptr};
}

CMainWindowServices::CMainWindowServices() = default;

CMainWindowServices::~CMainWindowServices()
{
    CMainWindowServices *self = this;
    g_services.compare_exchange_strong(self, nullptr);
}

CMainWindowServices *CMainWindowServices::GetServices()
{
    return g_services.load();
}

void CMainWindowServices::SetServices(CMainWindowServices *services)
{
    g_services.store(services);
}

void CMainWindowServices::SetNetworkIF(const QString &captureName, const QByteArray &mac)
{
    QMutexLocker lock(&m_mxNetworkIF);
    m_captureName = captureName;
    m_mac = mac;
}

QByteArray CMainWindowServices::GetMacAddressNetworkIFArray() const
{
    QMutexLocker lock(&m_mxNetworkIF);
    return m_mac;
}

int CMainWindowServices::GetMacAddressNetworkIF(unsigned char *mac) const
{
    const QByteArray copy = GetMacAddressNetworkIFArray();
    if (!mac || copy.size() != 6)
        return TZN_RET_MAINWINDOW_NOT_AVAILABLE;
    std::memcpy(mac, copy.constData(), 6);
    return 0;
}

QString CMainWindowServices::GetDeviceNameNetworkIF() const
{
    QMutexLocker lock(&m_mxNetworkIF);
    return m_captureName;
}

QString CMainWindowServices::GetSettingIniData(int keyId) const
{
    if (keyId != 0)
        return QString();
    const QString path = GetFolderPath(1) + QStringLiteral("/setting.ini");
    if (!QFile::exists(path))
        return QString();
    QSettings ini(path, QSettings::IniFormat);
    return ini.value(QStringLiteral("FileTransfer/BundleSize")).toString();
}

CDeviceInfoStore *CMainWindowServices::RegisteredStore()
{
    const CMainWindowServices *services = GetServices();
    return services ? services->GetDeviceInfoStore() : nullptr;
}

CNetworkController *CMainWindowServices::RegisteredController()
{
    const CMainWindowServices *services = GetServices();
    return services ? services->GetCNetworkController() : nullptr;
}
