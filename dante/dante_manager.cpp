#include "dante_manager.h"

#include "main_window_services.h"
#include "tzn_result.h"

#include <QDebug>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

std::mutex &DanteLibraryMutex()
{
    static std::mutex mutex;
    return mutex;
}

bool ToMac(const QByteArray &mac, uint8_t out[6])
{
    if (mac.size() != 6)
        return false;
    std::memcpy(out, mac.constData(), 6);
    return true;
}

} // namespace

bool IsDanteSwitchOn()
{
    const CMainWindowServices *services = CMainWindowServices::GetServices();
    return services && services->IsDanteEnable();
}

void LockDanteLibrary()
{
    DanteLibraryMutex().lock();
}

void UnlockDanteLibrary()
{
    DanteLibraryMutex().unlock();
}

QString GetDanteClockStateName(int code)
{
    static const QStringList names = {QStringLiteral("-"),         QStringLiteral("Leader"),
                                      QStringLiteral("Follower"),  QStringLiteral("Listening"),
                                      QStringLiteral("Pre-Leader"), QStringLiteral("Passive")};
    return code >= 0 && code < names.size() ? names.at(code) : QStringLiteral("-");
}

int GetDanteClockStateCode(const QString &stateText)
{
    static const QStringList states = {QStringLiteral("DISABLED"),  QStringLiteral("MASTER"),
                                       QStringLiteral("SLAVE"),     QStringLiteral("LISTENING"),
                                       QStringLiteral("PRE_MASTER"), QStringLiteral("PASSIVE")};
    const int code = states.indexOf(stateText);
    return code < 0 ? 0 : code;
}

CDanteManager::CDanteManager()
    : m_browse(this)
{
}

CDanteManager::~CDanteManager()
{
    QueryAbort();
    m_client.RequestStop();
    m_routing.RequestStop();
    m_browse.RequestStop();
    ListenerRequestStop();
    // The members' destructors join their threads in reverse order.
}

int CDanteManager::Start()
{
    if (!IsDanteSwitchOn())
        return 0;
    ListenerStart();
    m_browse.Start();
    m_routing.Start();
    m_client.Start();
    return 0;
}

int CDanteManager::Stop()
{
    if (!IsDanteSwitchOn())
        return 0;
    QueryAbort();
    m_client.RequestStop();
    m_routing.RequestStop();
    m_browse.RequestStop();
    ListenerRequestStop();
    return 0;
}

int CDanteManager::Reset()
{
    if (!IsDanteSwitchOn())
        return 0;
    QueryShutdown();
    m_client.Stop();
    m_routing.Stop();
    m_browse.Stop();
    ListenerStop();
    // Both are joined by now; the wait is only a guard, and bounded.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while ((m_browse.IsRunning() || ListenerRunning()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    QueryReinit();
    ListenerReset();
    m_browse.Clear();
    m_routing.Reinit();
    m_client.ResetStopFlag();
    return 0;
}

bool CDanteManager::IsRunning() const
{
    if (!IsDanteSwitchOn())
        return false;
    return m_browse.IsRunning() || ListenerRunning();
}

int CDanteManager::SetInterfaceIndex(int index)
{
    m_browse.SetInterfaceIndex(index);
    return 0;
}

int CDanteManager::Dummy()
{
    return 0;
}

bool CDanteManager::IsDanteDevice(const QByteArray &mac) const
{
    uint8_t raw[6];
    if (!IsDanteSwitchOn() || !ToMac(mac, raw))
        return false;
    return m_browse.IsDanteDevice(raw);
}

int CDanteManager::GetDeviceName(const QByteArray &mac, QString *name) const
{
    if (!IsDanteSwitchOn())
        return -1;
    if (!name)
        return TZN_RET_INVALID_ARGUMENT;
    uint8_t raw[6];
    if (!ToMac(mac, raw))
        return -1;
    std::string found;
    const int ret = m_browse.GetDeviceNameByMac(raw, &found);
    if (ret == 0)
        *name = QString::fromStdString(found);
    return ret;
}

int CDanteManager::GetBitDepth(const QString &, int *)
{
    return IsDanteSwitchOn() ? QueryStatus() : -1;
}

int CDanteManager::GetSampleRate(const QString &, int *)
{
    return IsDanteSwitchOn() ? QueryStatus() : -1;
}

int CDanteManager::GetPullUpDown(const QString &, int *)
{
    return IsDanteSwitchOn() ? QueryStatus() : -1;
}

int CDanteManager::GetManufacturerName(const QString &, QString *, QString *)
{
    return IsDanteSwitchOn() ? QueryStatus() : -1;
}

int CDanteManager::GetMode(const QString &, int *, const QByteArray &)
{
    return IsDanteSwitchOn() ? QueryStatus() : -1;
}

int CDanteManager::GetMuteStatus(const QString &, unsigned char *, unsigned char *, QStringList *)
{
    return IsDanteSwitchOn() ? QueryStatus() : -1;
}

int CDanteManager::GetPortStatus(const QString &, int *, int)
{
    return IsDanteSwitchOn() ? QueryStatus() : -1;
}

int CDanteManager::GetInputFlow(const QString &deviceName, int *values)
{
    return IsDanteSwitchOn() ? m_routing.GetInputFlow(deviceName.toStdString(), values) : -1;
}

int CDanteManager::GetOutputFlow(const QString &deviceName, int *values)
{
    return IsDanteSwitchOn() ? m_routing.GetOutputFlow(deviceName.toStdString(), values) : -1;
}

int CDanteManager::GetLatency(const QString &deviceName, int *value)
{
    return IsDanteSwitchOn() ? m_routing.GetLatency(deviceName.toStdString(), value) : -1;
}

CDanteBrowse *CDanteManager::GetBrowse()
{
    return IsDanteSwitchOn() ? &m_browse : nullptr;
}

CDanteRouting *CDanteManager::GetRouting()
{
    return IsDanteSwitchOn() ? &m_routing : nullptr;
}

CDanteClient *CDanteManager::GetClient()
{
    return IsDanteSwitchOn() ? &m_client : nullptr;
}

// ---- What the browse part asks of the others ----------------------------------

bool CDanteManager::IsListenerRunning() const
{
    return ListenerRunning();
}

int CDanteManager::GetInterfaceMacList(const std::string &, const DanteDeviceId &, std::vector<DanteMac> *)
{
    return QueryStatus();
}

int CDanteManager::GetCapabilityFlags(const std::string &, uint32_t *)
{
    return QueryStatus();
}

void CDanteManager::AddSubscribe(const std::string &deviceName, int flag)
{
    m_client.AddSubscribe(deviceName, flag);
}

void CDanteManager::DeviceListChanged()
{
    if (CDanteEventSink *sink = m_sink.load())
        sink->DanteDeviceListChanged();
}

void CDanteManager::SafeModeDevice(const std::string &deviceName)
{
    CDanteEventSink *sink = m_sink.load();
    if (!sink)
        return;
    const uint8_t noMac[6] = {};
    const int32_t noValues[7] = {};
    sink->PostDanteEvent(0x10000009, noMac, 0, noValues, deviceName.substr(0, 127));
}
