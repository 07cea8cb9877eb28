/*
 * Ties the Dante parts together and translates between the Qt types of the callers and the
 * standard types of the parts. A getter checks the switch, converts the device name or MAC, asks
 * m_browse, m_query or m_routing, and converts the answer back. The private overrides run the
 * other way: a part calls them, and they pass the request to another part or, for events, through
 * m_sink to the owner. Stop only raises the stop flags, Reset joins the threads and readies the
 * parts again, and after either one Start is needed to get the threads going.
 */
#include "dante_manager.h"

#include "main_window_services.h"
#include "neighbour_table.h"
#include "tzn_result.h"

#include <QDebug>

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// Built on first use, so it exists even for a caller that runs during static initialisation. It is
// not recursive: a thread that already holds it must not lock it again.
std::mutex &DanteLibraryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// On a wrong length out stays untouched, which GetMode relies on.
bool ToMac(const QByteArray &mac, uint8_t out[6])
{
    if (mac.size() != 6)
        return false;
    std::memcpy(out, mac.constData(), 6);
    return true;
}

} // namespace

// Asked anew on each call; without a services object the switch counts as off.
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

// The position in the list is the code, so the order must match the list in
// GetDanteClockStateName: "SLAVE" is found at 2, which is shown there as "Follower".
int GetDanteClockStateCode(const QString &stateText)
{
    static const QStringList states = {QStringLiteral("DISABLED"),  QStringLiteral("MASTER"),
                                       QStringLiteral("SLAVE"),     QStringLiteral("LISTENING"),
                                       QStringLiteral("PRE_MASTER"), QStringLiteral("PASSIVE")};
    const int code = states.indexOf(stateText);
    return code < 0 ? 0 : code;
}

// The routing part already calls back through this while it is built: IsDanteEnable and, when that
// is true, LockDanteLibrary and UnlockDanteLibrary. The base classes are ready by then, but
// m_client and m_sink are not, so those overrides must not touch them.
CDanteManager::CDanteManager()
    : m_browse(this), m_listener(this, &m_query, this), m_query(this), m_routing(this, &m_listener)
{
}

CDanteManager::~CDanteManager()
{
    // Every thread is asked first, so that they wind down together; then each
    // is joined before any part is destroyed: the listener and the browse
    // thread call into the query part, the routing part and the subscriber
    // up to their last round, and the members go in reverse order.
    m_query.RequestAbort();
    m_client.RequestStop();
    m_routing.RequestStop();
    m_browse.RequestStop();
    m_listener.RequestStop();
    m_client.Stop();
    m_routing.Stop();
    m_browse.Stop();
    m_listener.Stop();
}

int CDanteManager::Start()
{
    if (!IsDanteSwitchOn())
        return 0;
    // A stop without a reset left the query part refusing every query.
    m_query.ResumeAfterAbort();
    m_listener.Start();
    m_browse.Start();
    m_routing.Start();
    m_client.Start();
    return 0;
}

// Threads may still run when this returns. A routing query under way sees the flag between its
// socket waits of at most 100 ms.
int CDanteManager::Stop()
{
    if (!IsDanteSwitchOn())
        return 0;
    m_query.RequestAbort();
    m_client.RequestStop();
    m_routing.RequestStop();
    m_browse.RequestStop();
    m_listener.RequestStop();
    return 0;
}

int CDanteManager::Reset()
{
    if (!IsDanteSwitchOn())
        return 0;
    m_query.Shutdown();
    m_client.Stop();
    m_routing.Stop();
    m_browse.Stop();
    m_listener.Stop();
    // Both are joined by now; the wait is only a guard, and bounded.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Past the deadline the reset goes on all the same.
    while ((m_browse.IsRunning() || m_listener.IsRunning()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    m_query.Reinitialize();
    m_listener.ResetStopFlag();
    m_browse.Clear();
    // Clears the stop flag and opens a fresh session without starting the thread: flow and latency
    // getters can work again from here, while scheduled re-reads wait for the next Start.
    m_routing.Reinit();
    m_client.ResetStopFlag();
    return 0;
}

// A routing or subscriber thread that still runs does not count.
bool CDanteManager::IsRunning() const
{
    if (!IsDanteSwitchOn())
        return false;
    return m_browse.IsRunning() || m_listener.IsRunning();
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

// The switch is checked before the pointer, so a null name gives -1 while Dante is off. The
// caller's string is written only on success.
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

int CDanteManager::GetBitDepth(const QString &deviceName, int *value)
{
    return IsDanteSwitchOn() ? m_query.GetBitDepth(deviceName.toStdString(), value) : -1;
}

int CDanteManager::GetSampleRate(const QString &deviceName, int *value)
{
    return IsDanteSwitchOn() ? m_query.GetSampleRate(deviceName.toStdString(), value) : -1;
}

int CDanteManager::GetPullUpDown(const QString &deviceName, int *value)
{
    return IsDanteSwitchOn() ? m_query.GetPullUpDown(deviceName.toStdString(), value) : -1;
}

// Read into locals first, so that a failed query leaves both of the caller's strings as they were.
// Either pointer may be null when only the other value is wanted.
int CDanteManager::GetManufacturerName(const QString &deviceName, QString *manufacturer, QString *model)
{
    if (!IsDanteSwitchOn())
        return -1;
    std::string maker, type;
    const int ret = m_query.GetManufacturerName(deviceName.toStdString(), &maker, &type);
    if (ret == 0) {
        if (manufacturer)
            *manufacturer = QString::fromStdString(maker);
        if (model)
            *model = QString::fromStdString(type);
    }
    return ret;
}

int CDanteManager::GetMode(const QString &deviceName, int *values, const QByteArray &deviceMac)
{
    uint8_t raw[6] = {};
    if (!IsDanteSwitchOn())
        return -1;
    // The result is not needed: a MAC that is not six bytes long leaves raw at zeros, and the
    // query still goes out by device name.
    ToMac(deviceMac, raw);
    return m_query.GetMode(deviceName.toStdString(), values, raw);
}

int CDanteManager::GetMuteStatus(const QString &deviceName, unsigned char *mute, unsigned char *clockLock,
                                 QStringList *portClockStates)
{
    if (!IsDanteSwitchOn())
        return -1;
    bool muted = false, locked = false;
    std::vector<std::string> states;
    const int ret = m_query.GetMuteStatus(deviceName.toStdString(), &muted, &locked, &states);
    if (ret == 0) {
        if (mute)
            *mute = muted ? 1 : 0;
        if (clockLock)
            *clockLock = locked ? 1 : 0;
        if (portClockStates) {
            // Replaces the caller's list instead of adding to it; after a failed query the old
            // list stays.
            portClockStates->clear();
            for (const std::string &state : states)
                portClockStates->append(QString::fromStdString(state));
        }
    }
    return ret;
}

int CDanteManager::GetPortStatus(const QString &deviceName, int *values, int interfaceSelector)
{
    return IsDanteSwitchOn() ? m_query.GetPortStatus(deviceName.toStdString(), values, interfaceSelector) : -1;
}

// Opens the device anew and waits up to two seconds for it to settle, longer if another query
// holds the routing lock, so the calling thread can block. With a maximum of 32 and 3 flows, 1 of
// them unicast, values becomes 32, 3, 2, 1: multicast comes before unicast here, while
// GetOutputFlow gives 32, 3, 1, 2.
int CDanteManager::GetInputFlow(const QString &deviceName, int *values)
{
    return IsDanteSwitchOn() ? m_routing.GetInputFlow(deviceName.toStdString(), values) : -1;
}

int CDanteManager::GetOutputFlow(const QString &deviceName, int *values)
{
    return IsDanteSwitchOn() ? m_routing.GetOutputFlow(deviceName.toStdString(), values) : -1;
}

// In microseconds. A device without receive channels gives the value 0 with result 0, which is not
// a failure. Blocks like the flow getters.
int CDanteManager::GetLatency(const QString &deviceName, int *value)
{
    return IsDanteSwitchOn() ? m_routing.GetLatency(deviceName.toStdString(), value) : -1;
}

// This and the next four return pointers to members: the manager keeps ownership, and they are
// valid only as long as it lives.
CDanteBrowse *CDanteManager::GetBrowse()
{
    return IsDanteSwitchOn() ? &m_browse : nullptr;
}

CDanteAudinateListener *CDanteManager::GetListener()
{
    return IsDanteSwitchOn() ? &m_listener : nullptr;
}

CDanteControlClient *CDanteManager::GetControlClient()
{
    return IsDanteSwitchOn() ? &m_query : nullptr;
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
    return m_listener.IsRunning();
}

int CDanteManager::GetInterfaceMacList(const std::string &deviceName, const DanteDeviceId &,
                                       std::vector<DanteMac> *macs, bool *provisional)
{
    if (!macs)
        return TZN_RET_INVALID_ARGUMENT;
    if (provisional)
        *provisional = false;
    std::vector<std::vector<uint8_t>> read;
    const int ret = m_query.GetInterfaceMacList(deviceName, &read);
    if (ret != 0) {
        // The fallback's own error is dropped, so the caller gets the reason the query failed. The
        // list may have been emptied by then.
        if (GetNeighbourMacList(deviceName, macs) != 0)
            return ret;
        if (provisional)
            *provisional = true;
        return 0;
    }
    macs->clear();
    for (const std::vector<uint8_t> &mac : read) {
        DanteMac m{};
        // Skipped entries close up: of three with a bad middle one, the third lands at position 1.
        // The result is 0 even if none is left.
        if (mac.size() != m.size())
            continue;
        std::copy(mac.begin(), mac.end(), m.begin());
        macs->push_back(m);
    }
    return 0;
}

// Without a ConMon service (a Linux PC has none) nobody tells the device's
// interface MACs; the kernel knows the MAC behind each address DNS-SD
// resolved for the device once the routing part has talked to it.
int CDanteManager::GetNeighbourMacList(const std::string &deviceName, std::vector<DanteMac> *macs)
{
    std::vector<uint32_t> addresses;
    // Uses the device the routing part has open if the name matches, otherwise opens it, which can
    // take about two seconds. At most two addresses come back.
    if (m_routing.GetDeviceAddresses(deviceName, &addresses) != 0)
        return -1;
    QList<StDeviceAddress> neighbours;
    if (ReadNeighbourTable(QString(), &neighbours) != 0)
        return -1;
    macs->clear();
    for (uint32_t address : addresses) {
        char text[INET_ADDRSTRLEN] = {};
        // inet_ntop expects network byte order, and the text must equal the table's address text
        // exactly.
        if (!inet_ntop(AF_INET, &address, text, sizeof text))
            continue;
        const QString ip = QString::fromLatin1(text);
        for (const StDeviceAddress &row : neighbours) {
            if (row.m_ipAddr != ip || row.m_mac.size() != 6)
                continue;
            DanteMac m{};
            std::memcpy(m.data(), row.m_mac.constData(), m.size());
            // Two addresses behind one MAC give a single entry.
            if (std::find(macs->begin(), macs->end(), m) == macs->end())
                macs->push_back(m);
            break;
        }
    }
    // Empty counts as failure, so that GetInterfaceMacList reports the query's error and not a
    // provisional list with nothing in it.
    return macs->empty() ? -1 : 0;
}

int CDanteManager::GetCapabilityFlags(const std::string &deviceName, uint32_t *flags)
{
    if (!flags)
        return TZN_RET_INVALID_ARGUMENT;
    // The query part fills an int; the cast keeps its 32 bits, so a set top bit survives. On
    // failure flags stays unchanged.
    int value = 0;
    const int ret = m_query.GetCapabilityFlags(deviceName, &value);
    if (ret == 0)
        *flags = static_cast<uint32_t>(value);
    return ret;
}

void CDanteManager::AddSubscribe(const std::string &deviceName, int flag)
{
    m_client.AddSubscribe(deviceName, flag);
}

void CDanteManager::DeviceListChanged()
{
    DanteDeviceListChanged();
}

// Goes through the listener, as the routing part's events do, because the event filled here does
// not say which device it is about; the name travels beside it.
void CDanteManager::SafeModeDevice(const std::string &deviceName)
{
    StDanteEvent event;
    event.code = DANTE_EVENT_SAFE_MODE;
    event.values[0] = 1;
    m_listener.PostDanteEvent(deviceName, event);
}

// ---- What the listener, the query and the routing parts ask ------------------

bool CDanteManager::IsDanteEnable() const
{
    return IsDanteSwitchOn();
}

// The leading :: picks the free function; without it this method would call itself without end.
// The same holds for UnlockDanteLibrary.
void CDanteManager::LockDanteLibrary()
{
    ::LockDanteLibrary();
}

void CDanteManager::UnlockDanteLibrary()
{
    ::UnlockDanteLibrary();
}

// capabilityBit is a bit number, not a mask: 2 asks about pull-up, 4 falls to the default. A new
// kind of query is refused until it has a case here.
bool CDanteManager::CanQuery(const std::string &deviceName, int capabilityBit) const
{
    switch (capabilityBit) {
    case 0:
        return m_browse.CanQuerySampleRate(deviceName);
    case 1:
        return m_browse.CanQueryEncoding(deviceName);
    case 2:
        return m_browse.CanQueryPullUp(deviceName);
    default:
        return false;
    }
}

bool CDanteManager::GetDeviceNameById(const uint8_t *deviceId, std::string *name) const
{
    return m_browse.GetDeviceNameById(deviceId, name) == 0;
}

bool CDanteManager::GetDeviceMac(const std::string &deviceName, int index, uint8_t *mac) const
{
    return m_browse.GetDeviceMac(deviceName, mac, index) == 0;
}

// The browse part takes the state before the index. Both are integers there, so swapping them
// would still compile: interface 1 going down is passed as 0, 1.
void CDanteManager::SetInterfaceLinkState(const std::string &deviceName, int index, bool up)
{
    m_browse.SetInterfaceLinkState(deviceName, up ? 1 : 0, index);
}

// Only queues the re-read, so the caller does not wait for the device. The routing thread takes
// latency at once and flows after three seconds, ignores a request already queued for the same
// device and kind, and posts the result as an event.
void CDanteManager::ScheduleRequery(const std::string &deviceName, int kind)
{
    m_routing.ScheduleRequery(deviceName, kind);
}

void CDanteManager::PostDanteEventRecord(const StDanteEvent &event)
{
    // Loaded once, so that the test and the call use the same pointer even if SetEventSink stores
    // null in between. The sink itself must outlive the call.
    if (CDanteEventSink *sink = m_sink.load())
        sink->PostDanteEventRecord(event);
}

void CDanteManager::DanteDeviceListChanged()
{
    if (CDanteEventSink *sink = m_sink.load())
        sink->DanteDeviceListChanged();
}
