/*
 * Keeps a process-wide atomic pointer to the registered services object, and that object's own
 * state behind two separate mutexes: one for the chosen interface, one for the bulk results.
 * Getters return copies made under the lock. The static lookups load the pointer and then call the
 * object's virtual getters; the atomic covers only the pointer, so the registered object has to
 * outlive such a call.
 */
#include "main_window_services.h"

#include "tzn_network_records.h"
#include "tzn_result.h"
#include "tzn_standard_c_lib.h"

#include <QFile>
#include <QStringList>
#include <QSettings>

#include <atomic>
#include <cstring>

namespace {
std::atomic<CMainWindowServices *> g_services{nullptr};
}

CMainWindowServices::CMainWindowServices() = default;

CMainWindowServices::~CMainWindowServices()
{
    // A failed exchange writes the pointer it found into its first argument, hence the local copy.
    // The slot is emptied only if it still holds this object, so destroying an old instance leaves
    // a newer registration in place.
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
    // One lock covers both members, but name and MAC are read by separate getters: two calls
    // around a change can return the old name with the new MAC.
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
    // Size test and copy work on one private copy, so a concurrent SetNetworkIF cannot change the
    // length in between.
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
    // Loaded once, so the null test and the call see the same pointer.
    const CMainWindowServices *services = GetServices();
    return services ? services->GetDeviceInfoStore() : nullptr;
}

CNetworkController *CMainWindowServices::RegisteredController()
{
    const CMainWindowServices *services = GetServices();
    return services ? services->GetCNetworkController() : nullptr;
}

QString CMainWindowServices::ConvertEventToMessage(const StNetworkEventInfo &event) const
{
    QStringList ports;
    for (uint port : event.GetPortList())
        ports << QString::number(port);
    // Code 0x12 with ports 3 and 5 gives "Event 0x00000012 <MAC> Port:3,5"; without ports the text
    // ends at "Port:".
    return QStringLiteral("Event 0x%1 %2 Port:%3")
        .arg(static_cast<quint32>(event.GetCode()), 8, 16, QLatin1Char('0'))
        .arg(ConvertMacAddressToString(event.GetMacAddr()), ports.join(QLatin1Char(',')));
}

void CMainWindowServices::ClearSlavesOperateResultList()
{
    QMutexLocker locker(&m_mxSlavesOperateResult);
    m_slavesOperateResults.clear();
}

void CMainWindowServices::SetSlavesOperateResult(const QByteArray &mac, int result, int switchResult, int otherError)
{
    StSlavesOperateResult record;
    record.mac = mac;
    // Only result decides the state; switchResult and otherError are just stored.
    record.state = result != 0 ? 4 : 1;
    record.result = result;
    record.switchResult = switchResult;
    record.otherError = otherError;
    QMutexLocker locker(&m_mxSlavesOperateResult);
    // Appends without looking for the MAC, so a switch reported twice has two records until the
    // list is cleared.
    m_slavesOperateResults.append(record);
}

QList<StSlavesOperateResult> CMainWindowServices::GetSlavesOperateResultList() const
{
    QMutexLocker locker(&m_mxSlavesOperateResult);
    return m_slavesOperateResults;
}

int CMainWindowServices::GetSlavesInfo(const char *caller, int line, QList<SlavesInfo> *out) const
{
    if (!out) {
        qWarning("[%s][%d] GetSlavesInfo without a list", caller ? caller : "?", line);
        return -1;
    }
    // The agent tables are the main window's; without them there are no rows.
    out->clear();
    return 0;
}
