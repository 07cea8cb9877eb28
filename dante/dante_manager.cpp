#include "dante_manager.h"

#include "tzn_result.h"

namespace {
// The answer of every query while Dante is absent or the manager suspended.
constexpr int kUnavailable = TZN_RET_ABORTED;
} // namespace

QString GetDanteClockStateName(int code)
{
    switch (code) {
    case 1: return QStringLiteral("Leader");
    case 2: return QStringLiteral("Follower");
    case 3: return QStringLiteral("Listening");
    case 4: return QStringLiteral("Pre-Leader");
    case 5: return QStringLiteral("Passive");
    default: return QStringLiteral("-");
    }
}

CDanteManager::CDanteManager() = default;

CDanteManager::~CDanteManager() = default;

int CDanteManager::Start()
{
    return 0;
}

int CDanteManager::Stop()
{
    m_suspended = false;
    return 0;
}

int CDanteManager::Reset()
{
    return 0;
}

bool CDanteManager::IsRunning() const
{
    return false;
}

int CDanteManager::SetInterfaceIndex(int index)
{
    m_interfaceIndex = index;
    return 0;
}

int CDanteManager::Dummy()
{
    return 0;
}

bool CDanteManager::IsDanteDevice(const QByteArray &) const
{
    return false;
}

int CDanteManager::GetDeviceName(const QByteArray &, QString *name) const
{
    if (!name)
        return TZN_RET_INVALID_ARGUMENT;
    return kUnavailable;
}

int CDanteManager::GetBitDepth(const QString &, int *)
{
    return kUnavailable;
}

int CDanteManager::GetSampleRate(const QString &, int *)
{
    return kUnavailable;
}

int CDanteManager::GetPullUpDown(const QString &, int *)
{
    return kUnavailable;
}

int CDanteManager::GetManufacturerName(const QString &, QString *, QString *)
{
    return kUnavailable;
}

int CDanteManager::GetMode(const QString &, int *, const QByteArray &)
{
    return kUnavailable;
}

int CDanteManager::GetMuteStatus(const QString &, unsigned char *, unsigned char *, QStringList *)
{
    return kUnavailable;
}

int CDanteManager::GetPortStatus(const QString &, int *, int)
{
    return kUnavailable;
}

int CDanteManager::GetInputFlow(const QString &, int *)
{
    return kUnavailable;
}

int CDanteManager::GetOutputFlow(const QString &, int *)
{
    return kUnavailable;
}

int CDanteManager::GetLatency(const QString &, int *)
{
    return kUnavailable;
}
