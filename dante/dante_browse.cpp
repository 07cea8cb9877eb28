#include "dante_browse.h"

#include "dante_manager.h"

#include "aud_env.h"
#include "aud_socket.h"
#include "aud_time.h"
#include "db_browse.h"
#include "db_browse_tree.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsZero(const uint8_t *p, size_t n)
{
    return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
}

// Device media, channel, ConMon and safe-mode services.
constexpr uint32_t kBrowseTypes = DB_BROWSE_TYPE_MEDIA_DEVICE | DB_BROWSE_TYPE_MEDIA_CHANNEL
                                  | DB_BROWSE_TYPE_CONMON_DEVICE | DB_BROWSE_TYPE_SAFE_MODE;
constexpr uint32_t kMaxSockets = 18;
// How long stand-in MACs stand before the device is asked again.
constexpr std::chrono::seconds kAskAgainAfter{10};
// The pace of the rounds while a device waits to be asked for its interfaces.
constexpr int64_t kRefreshRoundMs = 100;

} // namespace

struct DanteBrowseCallbacks
{
    static CDanteBrowse *Owner(db_browse *browse)
    {
        return static_cast<CDanteBrowse *>(db_browse_get_user_data(browse));
    }
    static void DeviceChanged(db_browse *browse, const db_browse_change *change, db_browse_action action)
    {
        if (CDanteBrowse *self = Owner(browse))
            self->DeviceChanged(change, int(action));
    }
    static void SocketsChanged(db_browse *browse)
    {
        if (CDanteBrowse *self = Owner(browse))
            self->m_socketsChanged = true;
    }
    static void BrowseChanged(db_browse *browse)
    {
        if (CDanteBrowse *self = Owner(browse))
            self->m_treeChanged = true;
    }
};

CDanteBrowse::CDanteBrowse(CDanteBrowseServices *services)
    : m_services(services)
{
}

CDanteBrowse::~CDanteBrowse()
{
    m_stop = true;
    m_wake.Wake();
    if (m_thread.joinable())
        m_thread.join();
}

// ---- Lookups ----------------------------------------------------------------

int CDanteBrowse::GetDeviceNameByMac(const uint8_t *mac, std::string *name) const
{
    if (!IsDanteSwitchOn())
        return -1;
    if (!mac || !name)
        return 2;
    std::lock_guard<std::mutex> lock(m_mxList);
    for (const StDanteDeviceEntry &e : m_devices)
        if (std::memcmp(e.mac.data(), mac, 6) == 0) {
            *name = e.deviceName;
            return 0;
        }
    return -1;
}

int CDanteBrowse::GetDeviceNameById(const uint8_t *id, std::string *name) const
{
    if (!IsDanteSwitchOn())
        return -1;
    if (!id || !name)
        return 2;
    std::lock_guard<std::mutex> lock(m_mxList);
    for (const StDanteDeviceEntry &e : m_devices)
        if (std::memcmp(e.deviceId.data(), id, 8) == 0) {
            *name = e.deviceName;
            return 0;
        }
    return -1;
}

int CDanteBrowse::GetDeviceMac(const std::string &name, uint8_t *mac, int n) const
{
    if (!IsDanteSwitchOn())
        return -1;
    if (!mac)
        return 2;
    std::lock_guard<std::mutex> lock(m_mxList);
    int seen = 0;
    for (const StDanteDeviceEntry &e : m_devices) {
        if (e.deviceName != name)
            continue;
        if (seen++ == n) {
            std::memcpy(mac, e.mac.data(), 6);
            return 0;
        }
    }
    return -1;
}

bool CDanteBrowse::IsDanteDevice(const uint8_t *mac) const
{
    if (!IsDanteSwitchOn() || !mac)
        return false;
    std::lock_guard<std::mutex> lock(m_mxList);
    for (const StDanteDeviceEntry &e : m_devices)
        if (std::memcmp(e.mac.data(), mac, 6) == 0)
            return e.linkUp != 0;
    return false;
}

int CDanteBrowse::SetInterfaceLinkState(const std::string &name, uint8_t linkUp, int n)
{
    if (!IsDanteSwitchOn())
        return -1;
    std::lock_guard<std::mutex> lock(m_mxList);
    int seen = 0;
    for (StDanteDeviceEntry &e : m_devices) {
        if (e.deviceName != name)
            continue;
        if (seen++ == n) {
            e.linkUp = linkUp ? 1 : 0;
            return 0;
        }
    }
    return -1;
}

bool CDanteBrowse::Capability(const std::string &name, uint32_t bit) const
{
    if (!IsDanteSwitchOn())
        return false;
    std::lock_guard<std::mutex> lock(m_mxList);
    for (const StDanteDeviceEntry &e : m_devices)
        if (e.deviceName == name)
            return (e.capabilities & bit) != 0;
    return false;
}

bool CDanteBrowse::CanQuerySampleRate(const std::string &name) const
{
    return Capability(name, eCapSampleRate);
}

bool CDanteBrowse::CanQueryEncoding(const std::string &name) const
{
    return Capability(name, eCapEncoding);
}

bool CDanteBrowse::CanQueryPullUp(const std::string &name) const
{
    return Capability(name, eCapPullUp);
}

std::vector<StDanteDeviceEntry> CDanteBrowse::Entries() const
{
    std::lock_guard<std::mutex> lock(m_mxList);
    return std::vector<StDanteDeviceEntry>(m_devices.begin(), m_devices.end());
}

void CDanteBrowse::QueueChange(const std::string &name, int kind, const DanteDeviceId &id)
{
    if (!IsDanteSwitchOn())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mxPending);
        m_pending.push_back(StDantePendingChange{name, kind, id});
    }
    m_pendingChange = true;
    m_wake.Wake();
}

// ---- Life -------------------------------------------------------------------

void CDanteBrowse::Clear()
{
    m_stop = false;
    m_running = false;
    m_pendingChange = false;
    m_socketsChanged = false;
    m_treeChanged = false;
    {
        std::lock_guard<std::mutex> lock(m_mxList);
        m_roundRobin = 0;
        m_devices.clear();
    }
    std::lock_guard<std::mutex> lock(m_mxPending);
    m_pending.clear();
}

int CDanteBrowse::Start()
{
    if (!IsDanteSwitchOn() || !m_life.Restart(m_stop))
        return 0;
    // A thread that ended (stopped, or a library failure) is still joinable.
    if (m_thread.joinable())
        m_thread.join();
    m_running = true;
    m_thread = std::thread([this] {
        while (!m_life.Finish(m_stop, ThreadMain() != 0)) {
        }
    });
    return 0;
}

void CDanteBrowse::RequestStop()
{
    m_stop = true;
    m_wake.Wake();
}

void CDanteBrowse::Stop()
{
    m_stop = true;
    m_wake.Wake();
    if (m_thread.joinable())
        m_thread.join();
}

int CDanteBrowse::ThreadMain()
{
    m_running = true;
    {
        std::lock_guard<std::mutex> lock(m_mxReads);
        m_readerStop = false;
        m_reads.clear();
        m_readNames.clear();
    }
    std::thread reader([this] { InterfaceReaderMain(); });
    aud_env *env = nullptr;
    db_browse *browse = nullptr;
    int result = -1;
    aud_socket_set sockets;
    aud_socket_set_zero(&sockets);
    m_safeModeReported.clear();

    db_browse_config config;
    db_browse_config_init(&config);
    config.num_networks = 2;
    config.interface_indexes[0] = uint32_t(m_interfaceIndex.load());

    LockDanteLibrary();
    aud_error e = aud_env_open(&env);
    UnlockDanteLibrary();
    if (e == AUD_SUCCESS) {
        LockDanteLibrary();
        e = db_browse_new(env, kBrowseTypes, &browse);
        UnlockDanteLibrary();
    }
    if (e == AUD_SUCCESS)
        e = db_browse_set_max_sockets(browse, kMaxSockets);
    if (e == AUD_SUCCESS) {
        db_browse_set_device_changed_callback(browse, DanteBrowseCallbacks::DeviceChanged);
        db_browse_set_sockets_changed_callback(browse, DanteBrowseCallbacks::SocketsChanged);
        db_browse_set_changed_callback(browse, DanteBrowseCallbacks::BrowseChanged);
        db_browse_set_user_data(browse, this);
        e = db_browse_start_config(browse, &config);
    }
    if (e == AUD_SUCCESS)
        e = db_browse_get_sockets(browse, &sockets);

    if (e == AUD_SUCCESS) {
        result = 0;
        while (!m_stop) {
            // Asleep until a socket is readable, a deadline of the browser
            // (resolve time-outs, the restart after a lost DNS-SD daemon,
            // an AES67 session's ageing) or of this thread comes, or a stop
            // or a change wakes it.
            int64_t waitMs = CDanteWake::kMaxWaitMs;
            int hasDeadline = 0;
            const aud_utime left = db_browse_get_next_timeout(browse, &hasDeadline);
            if (hasDeadline)
                waitMs = std::min(waitMs, CDanteWake::MsOf(left));
            LowerToOwnDeadline(&waitMs);
            aud_socket_set ready;
            aud_socket_set_zero(&ready);
            m_wake.Wait(&sockets, waitMs, &ready);
            if (m_stop)
                break;
            // Processed after every wait, not only when a socket is
            // readable: the browser's deadlines are served in the same call.
            if (db_browse_process(browse, &ready, nullptr) != AUD_SUCCESS) {
                result = -1;
                break;
            }
            if (m_pendingChange.exchange(false))
                ProcessPendingChanges();
            // Each resolve has a socket of its own, so the set is collected
            // again after any change of sockets or of the tree.
            const bool socketsChanged = m_socketsChanged.exchange(false);
            const bool treeChanged = m_treeChanged.exchange(false);
            if (socketsChanged || treeChanged) {
                aud_socket_set_zero(&sockets);
                if (db_browse_get_sockets(browse, &sockets) != AUD_SUCCESS) {
                    result = -1;
                    break;
                }
            }
            RefreshNextDevice();
        }
    }

    {
        std::lock_guard<std::mutex> lock(m_mxReads);
        m_readerStop = true;
    }
    m_cvReads.notify_all();
    // A read in progress ends with its query, which a stop aborts.
    reader.join();
    if (browse)
        db_browse_free(browse);
    if (env) {
        LockDanteLibrary();
        aud_env_close(env);
        UnlockDanteLibrary();
    }
    m_running = false;
    return result;
}

void CDanteBrowse::QueueInterfaceRead(const StDanteDeviceEntry &entry)
{
    {
        std::lock_guard<std::mutex> lock(m_mxReads);
        if (m_readerStop || !m_readNames.insert(entry.deviceName).second)
            return;
        m_reads.push_back(entry);
    }
    m_cvReads.notify_one();
}

void CDanteBrowse::InterfaceReaderMain()
{
    std::unique_lock<std::mutex> lock(m_mxReads);
    for (;;) {
        m_cvReads.wait(lock, [this] { return m_readerStop || !m_reads.empty(); });
        if (m_readerStop)
            return;
        const StDanteDeviceEntry entry = m_reads.front();
        m_reads.pop_front();
        lock.unlock();
        if (!m_stop)
            ReadInterfaces(entry);
        lock.lock();
        m_readNames.erase(entry.deviceName);
        // A device still without MACs is asked again by the browse rounds.
        m_wake.Wake();
    }
}

// ---- Browser callbacks ------------------------------------------------------

void CDanteBrowse::DeviceChanged(const db_browse_change *change, int action)
{
    if (!IsDanteSwitchOn() || !change || change->kind != DB_BROWSE_CHANGE_DEVICE || !change->record)
        return;
    const auto *device = static_cast<const db_browse_device *>(change->record);
    const char *name = db_device_get_name(device);
    if (!name || !*name)
        return;
    const int kind = (action == DB_BROWSE_ADDED || action == DB_BROWSE_CHANGED || action == DB_BROWSE_REMOVED)
                         ? action
                         : eOther;
    const uint32_t flags = db_device_get_flags(device);
    const std::string deviceName(name, strnlen(name, 128));
    if (flags & DB_BROWSE_TYPE_SAFE_MODE) {
        // One notice per appearance in safe mode: DNS-SD reports the device
        // again for each address family and each change of its records.
        if (kind == eRemoved)
            m_safeModeReported.erase(deviceName);
        else if (m_safeModeReported.insert(deviceName).second && m_services)
            m_services->SafeModeDevice(deviceName);
        return;
    }
    m_safeModeReported.erase(deviceName);
    DanteDeviceId id{};
    if (flags & DB_BROWSE_TYPE_CONMON_DEVICE)
        if (const aud_process_id *pid = db_device_get_id(device))
            std::memcpy(id.data(), pid->device.data, id.size());
    if ((flags & DB_BROWSE_TYPE_MEDIA_DEVICE) || kind == eRemoved)
        QueueChange(deviceName, kind, id);
}

// ---- List upkeep ------------------------------------------------------------

bool CDanteBrowse::ReadInterfaces(const StDanteDeviceEntry &entry)
{
    if (!m_services)
        return false;
    std::vector<DanteMac> macs;
    bool provisional = false;
    if (m_services->GetInterfaceMacList(entry.deviceName, entry.deviceId, &macs, &provisional) != 0 || macs.empty())
        return false;
    uint32_t caps = 0;
    if (m_services->GetCapabilityFlags(entry.deviceName, &caps) != 0)
        caps = 0;
    StDanteDeviceEntry proto = entry;
    proto.capabilities = caps;
    proto.provisional = provisional;
    proto.askAgainAt = std::chrono::steady_clock::now() + kAskAgainAfter;
    ApplyInterfaceMacs(proto, macs);
    return true;
}

void CDanteBrowse::ApplyInterfaceMacs(const StDanteDeviceEntry &proto, const std::vector<DanteMac> &macs)
{
    for (size_t n = 0; n < macs.size(); n++) {
        bool known = false;
        {
            std::lock_guard<std::mutex> lock(m_mxList);
            size_t seen = 0;
            StDanteDeviceEntry *slot = nullptr;
            for (StDanteDeviceEntry &e : m_devices)
                if (e.deviceName == proto.deviceName && seen++ == n) {
                    slot = &e;
                    break;
                }
            // The read ran beside DNS-SD: a device removed meanwhile gets
            // no entries back.
            if (!slot && n == 0)
                return;
            if (slot) {
                known = slot->mac == macs[n] && slot->capabilities == proto.capabilities;
                slot->mac = macs[n];
                slot->capabilities = proto.capabilities;
                slot->provisional = proto.provisional;
                slot->askAgainAt = proto.askAgainAt;
            } else {
                StDanteDeviceEntry e = proto;
                e.mac = macs[n];
                e.linkUp = 1;
                if (n > 0)
                    e.deviceId = DanteDeviceId{};
                m_devices.push_back(e);
            }
        }
        if (known || !m_services)
            continue;
        // A subscription is per device: its first interface brings it.
        if (n == 0)
            m_services->AddSubscribe(proto.deviceName, 0);
        m_services->DeviceListChanged();
    }
}

void CDanteBrowse::ProcessPendingChanges()
{
    std::lock_guard<std::mutex> pendingLock(m_mxPending);
    for (const StDantePendingChange &change : m_pending) {
        StDanteDeviceEntry entry;
        entry.deviceName = change.deviceName;
        entry.deviceId = change.deviceId;
        switch (change.kind) {
        case eChanged: {
            bool found = false;
            {
                std::lock_guard<std::mutex> lock(m_mxList);
                // A device-level change keeps the interfaces already read;
                // only the ConMon id is new. Overwriting the first entry
                // would make the next read append the second interface again.
                for (StDanteDeviceEntry &e : m_devices)
                    if (e.deviceName == change.deviceName) {
                        e.deviceId = change.deviceId;
                        found = true;
                        break;
                    }
                if (!found)
                    m_devices.push_back(entry);
            }
            if (found && m_services)
                m_services->DeviceListChanged();
            break;
        }
        case eRemoved: {
            int removed = 0;
            {
                std::lock_guard<std::mutex> lock(m_mxList);
                for (auto it = m_devices.begin(); it != m_devices.end();)
                    if (it->deviceName == change.deviceName) {
                        it = m_devices.erase(it);
                        removed++;
                    } else {
                        ++it;
                    }
            }
            for (int i = 0; i < removed && m_services; i++)
                m_services->DeviceListChanged();
            break;
        }
        case eAdded: {
            {
                std::lock_guard<std::mutex> lock(m_mxList);
                const bool exists = std::any_of(m_devices.begin(), m_devices.end(), [&](const StDanteDeviceEntry &e) {
                    return e.deviceName == change.deviceName;
                });
                if (exists)
                    break;
                // Listed before the interface query: the listener looks the
                // answering device up by its id in this list.
                m_devices.push_back(entry);
            }
            if (m_services && m_services->IsListenerRunning() && !IsZero(entry.deviceId.data(), 8))
                QueueInterfaceRead(entry);
            break;
        }
        default:
            break;
        }
    }
    m_pending.clear();
}

void CDanteBrowse::LowerToOwnDeadline(int64_t *waitMs)
{
    if (m_pendingChange) {
        *waitMs = 0;
        return;
    }
    if (!m_services || !m_services->IsListenerRunning())
        return;
    std::set<std::string> reading;
    {
        std::lock_guard<std::mutex> lock(m_mxReads);
        reading = m_readNames;
    }
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(m_mxList);
    for (const StDanteDeviceEntry &e : m_devices) {
        // The rules of RefreshNextDevice; a device being read is waited for
        // (the reader wakes this thread when it is done).
        if (IsZero(e.deviceId.data(), 8) || reading.count(e.deviceName))
            continue;
        if (IsZero(e.mac.data(), 6) || (e.provisional && now >= e.askAgainAt)) {
            *waitMs = std::min(*waitMs, kRefreshRoundMs);
        } else if (e.provisional) {
            *waitMs = std::min(*waitMs, CDanteWake::MsUntil(e.askAgainAt));
        }
    }
}

void CDanteBrowse::RefreshNextDevice()
{
    StDanteDeviceEntry copy;
    bool refresh = false;
    const bool listening = m_services && m_services->IsListenerRunning();
    {
        std::lock_guard<std::mutex> lock(m_mxList);
        const int size = int(m_devices.size());
        // The list may have shrunk since the last round.
        if (m_roundRobin < 0 || m_roundRobin >= size)
            m_roundRobin = 0;
        if (size == 0)
            return;
        auto it = std::next(m_devices.begin(), m_roundRobin);
        // A device without MACs is asked every round; one with stand-in MACs
        // now and then, so that its own answer replaces them once it comes
        // (the status service may not have been reachable at the first read).
        const auto now = std::chrono::steady_clock::now();
        const bool due = IsZero(it->mac.data(), 6) || (it->provisional && now >= it->askAgainAt);
        refresh = listening && due && !IsZero(it->deviceId.data(), 8);
        if (refresh && it->provisional)
            it->askAgainAt = now + kAskAgainAfter;
        if (refresh)
            copy = *it;
        m_roundRobin = m_roundRobin < size - 1 ? m_roundRobin + 1 : 0;
    }
    if (refresh)
        QueueInterfaceRead(copy);
}
