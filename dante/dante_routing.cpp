#include "dante_routing.h"

#include "dante_audinate_listener.h"
#include "dante_control_client.h"
#include "dante_event.h"

#include "aud_env.h"
#include "aud_socket.h"
#include "dr_device.h"
#include "dr_device_flows.h"
#include "dr_devices.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr int kRequestSlots = 128;
// A device that did not settle in time: the result the access object passes on.
constexpr int kNotReady = 0x50010002;
constexpr auto kWaitLimit = std::chrono::seconds(2);
// Each socket wait is short, so that a stop is seen within it.
constexpr long kStepUs = 100000;
constexpr auto kFlowRequeryDelay = std::chrono::seconds(3);

} // namespace

// What one routing session keeps: the environment, the device set, the one
// open device and the requests sent for it.
struct StDanteRoutingContext {
    CDanteRouting *owner = nullptr;
    aud_env *env = nullptr;
    dr_devices *set = nullptr;
    dr_device *device = nullptr;
    dr_request_id requests[kRequestSlots] = {};
    bool socketsChanged = false;
    bool queryCapabilities = true;
};

namespace {

StDanteRoutingContext *ContextOf(dr_device *device)
{
    return device ? static_cast<StDanteRoutingContext *>(dr_device_get_user_data(device)) : nullptr;
}

void DeviceChanged(dr_device *device, uint32_t changes)
{
    if (StDanteRoutingContext *c = ContextOf(device))
        c->owner->OnDeviceChanged(changes);
}

void RequestDone(dr_device *device, dr_request_id request, aud_error)
{
    if (StDanteRoutingContext *c = ContextOf(device))
        c->owner->OnRequestDone(request);
}

void SetChanged(dr_devices *set)
{
    if (auto *c = static_cast<StDanteRoutingContext *>(dr_devices_get_user_data(set)))
        c->socketsChanged = true;
}

int FreeSlot(StDanteRoutingContext *c)
{
    for (int i = 0; i < kRequestSlots; i++)
        if (!c->requests[i])
            return i;
    return -1;
}

int RequestsInFlight(const StDanteRoutingContext *c)
{
    int n = 0;
    for (dr_request_id r : c->requests)
        n += r ? 1 : 0;
    return n;
}

// A receive flow is unicast when any of its addresses is not multicast
// (the class-D range, whatever prefix the device's flows use);
// one without an address counts as multicast. A transmit flow carries the
// kind in its flags.
aud_error FlowIsUnicast(const dr_flow_handle *h, bool rx, int *unicast)
{
    if (!rx)
        return dr_flow_is_unicast(h, unicast);
    *unicast = 0;
    uint16_t n = 0;
    aud_error e = dr_flow_num_addresses(h, &n);
    for (unsigned k = 0; e == AUD_SUCCESS && k < n && !*unicast; k++) {
        uint32_t addr = 0;
        uint16_t port = 0;
        e = dr_flow_get_address(h, k, &addr, &port);
        if (e == AUD_SUCCESS && !aud_inet_is_multicast(addr))
            *unicast = 1;
    }
    return e;
}

// The four flow values the getters and the flow events pass on: maximum,
// flows and the two kinds, in the order ReadFlows puts them.
void CopyFlowValues(const StDanteRoutingCounts &counts, int32_t *out)
{
    out[0] = counts.values[1];
    out[1] = counts.values[2];
    out[2] = counts.values[4];
    out[3] = counts.values[5];
}

// The latency the getter and the latency event pass on: the device's receive
// latency, or 0 ("unknown" in the device record) for a device without
// receive channels, whose receive latency means nothing.
int32_t ReceiveLatency(const StDanteRoutingCounts &counts)
{
    return counts.values[5] == 0 ? 0 : counts.values[3];
}

} // namespace

CDanteRouting::CDanteRouting(CDanteHost *host, CDanteAudinateListener *listener) : m_host(host), m_listener(listener)
{
    if (Enabled())
        Open();
}

CDanteRouting::~CDanteRouting()
{
    StopAndClose();
}

bool CDanteRouting::Enabled() const
{
    return !m_host || m_host->IsDanteEnable();
}

// ---- Session ------------------------------------------------------------------

int CDanteRouting::Open()
{
    auto *c = new (std::nothrow) StDanteRoutingContext;
    if (!c)
        return -1;
    c->owner = this;
    if (m_host)
        m_host->LockDanteLibrary();
    aud_error e = aud_env_open(&c->env);
    if (e == AUD_SUCCESS)
        e = dr_devices_new(c->env, &c->set);
    if (e != AUD_SUCCESS && c->env) {
        aud_env_close(c->env);
        c->env = nullptr;
    }
    if (m_host)
        m_host->UnlockDanteLibrary();
    if (e != AUD_SUCCESS) {
        delete c;
        return -1;
    }
    dr_devices_set_user_data(c->set, c);
    dr_devices_set_changed_callback(c->set, SetChanged);
    m_context = c;
    return 0;
}

// Under the routing lock (or with no other user left).
void CDanteRouting::Close()
{
    StDanteRoutingContext *c = m_context;
    if (!c)
        return;
    CloseDevice();
    dr_devices_delete(c->set);
    if (m_host)
        m_host->LockDanteLibrary();
    aud_env_close(c->env);
    if (m_host)
        m_host->UnlockDanteLibrary();
    delete c;
    m_context = nullptr;
}

void CDanteRouting::CloseDevice()
{
    StDanteRoutingContext *c = m_context;
    if (c && c->device) {
        // Closing cancels the device's requests without their callbacks.
        dr_device_close(c->device);
        c->device = nullptr;
        std::memset(c->requests, 0, sizeof c->requests);
        c->socketsChanged = true;
    }
    m_deviceName.clear();
}

int CDanteRouting::Start()
{
    if (!Enabled() || !m_life.Restart(m_stop))
        return 0;
    if (m_thread.joinable())
        m_thread.join();
    m_running = true;
    m_thread = std::thread([this] {
        do
            ThreadMain();
        while (!m_life.Finish(m_stop, false));
    });
    return 0;
}

void CDanteRouting::RequestStop()
{
    if (Enabled())
        m_wake.Set(m_stop, true);
}

void CDanteRouting::Stop()
{
    if (Enabled())
        StopAndClose();
}

void CDanteRouting::StopAndClose()
{
    // The flag first, so that a query waiting on the device gives up; the
    // session is freed only when nobody can be using it any more.
    m_wake.Set(m_stop, true);
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard<std::mutex> lock(m_routingLock);
    Close();
}

bool CDanteRouting::IsRunning() const
{
    return m_running;
}

void CDanteRouting::Reinit()
{
    if (!Enabled())
        return;
    if (m_thread.joinable() && !m_running)
        m_thread.join();
    std::lock_guard<std::mutex> lock(m_routingLock);
    Close();
    m_stop = false;
    Open();
}

bool CDanteRouting::HasOpenDevice()
{
    std::lock_guard<std::mutex> lock(m_routingLock);
    return m_context && m_context->device;
}

// ---- Queries ------------------------------------------------------------------

int CDanteRouting::GetInputFlow(const std::string &deviceName, int values[4])
{
    return GetFlow(eRxFlows, deviceName, values);
}

int CDanteRouting::GetOutputFlow(const std::string &deviceName, int values[4])
{
    return GetFlow(eTxFlows, deviceName, values);
}

int CDanteRouting::GetFlow(int kind, const std::string &deviceName, int values[4])
{
    StDanteRoutingCounts counts;
    if (!Enabled() || !values || Query(kind, deviceName, &counts) != 0)
        return -1;
    CopyFlowValues(counts, values);
    return 0;
}

int CDanteRouting::GetLatency(const std::string &deviceName, int *value)
{
    StDanteRoutingCounts counts;
    if (!Enabled() || !value || Query(eLatency, deviceName, &counts) != 0)
        return -1;
    *value = ReceiveLatency(counts);
    return 0;
}

int CDanteRouting::Query(int kind, const std::string &deviceName, StDanteRoutingCounts *counts)
{
    std::lock_guard<std::mutex> lock(m_routingLock);
    if (m_stop)
        return -1;
    // The Dante switch may have been off when this part was built: the
    // session then starts with the first query.
    if (!m_context && Open() != 0)
        return -1;
    int r = OpenDevice(deviceName);
    // Counts are read only from a device that finished its capability
    // sequence; one that did not get there is not kept open.
    if (r == 0 && dr_device_get_state(m_context->device) != DR_DEVICE_STATE_ACTIVE)
        r = -1;
    if (r != 0) {
        CloseDevice();
        return r;
    }
    return RunQuery(kind, counts);
}

int CDanteRouting::GetDeviceAddresses(const std::string &deviceName, std::vector<uint32_t> *addresses)
{
    if (!Enabled() || !addresses)
        return -1;
    std::lock_guard<std::mutex> lock(m_routingLock);
    if (m_stop)
        return -1;
    if (!m_context && Open() != 0)
        return -1;
    if (!m_context->device || m_deviceName != deviceName) {
        // A device that resolved but did not settle in time still has its
        // addresses.
        const int r = OpenDevice(deviceName);
        if (r != 0 && r != kNotReady) {
            CloseDevice();
            return -1;
        }
    }
    uint32_t found[2] = {};
    const unsigned n = dr_device_get_addresses(m_context->device, 2, found, nullptr);
    addresses->clear();
    for (unsigned i = 0; i < n && i < 2; i++)
        if (found[i])
            addresses->push_back(found[i]);
    return addresses->empty() ? -1 : 0;
}

int CDanteRouting::OpenDevice(const std::string &deviceName)
{
    StDanteRoutingContext *c = m_context;
    if (!c)
        return -1;
    CloseDevice();
    m_deviceName = deviceName;
    c->socketsChanged = true;
    dr_device_open_config *config = dr_device_open_config_new(deviceName.c_str());
    if (!config)
        return -1;
    dr_device *d = nullptr;
    aud_error e = dr_device_open_with_config(c->set, config, &d);
    dr_device_open_config_delete(config);
    if (e != AUD_SUCCESS)
        return -1;
    c->device = d;
    dr_device_set_user_data(d, c);
    dr_device_set_changed_callback(d, DeviceChanged);
    if (QueryDevice() != 0)
        return -1;
    return WaitForDevice();
}

// Moves the device on: the capability sequence once it is resolved, then an
// update of every stale kind once it is active with nothing to report.
int CDanteRouting::QueryDevice()
{
    StDanteRoutingContext *c = m_context;
    dr_device *d = c ? c->device : nullptr;
    if (!d)
        return -1;
    const dr_device_state state = dr_device_get_state(d);
    if (state == DR_DEVICE_STATE_RESOLVED && c->queryCapabilities) {
        const int slot = FreeSlot(c);
        if (slot < 0)
            return -1;
        if (dr_device_query_capabilities(d, RequestDone, &c->requests[slot]) != AUD_SUCCESS) {
            c->requests[slot] = nullptr;
            return -1;
        }
    } else if (state == DR_DEVICE_STATE_ACTIVE && c->queryCapabilities) {
        uint32_t status = 0;
        if (dr_device_get_status(d, &status) != AUD_SUCCESS)
            return -1;
        if (status != 0)
            return 0;
        for (unsigned kind = 0; kind < DR_DEVICE_KIND_COUNT; kind++) {
            if (!dr_device_is_stale(d, kind))
                continue;
            const int slot = FreeSlot(c);
            if (slot < 0)
                return -1;
            if (dr_device_update(d, RequestDone, &c->requests[slot], kind) != AUD_SUCCESS) {
                c->requests[slot] = nullptr;
                return -1;
            }
        }
    }
    return 0;
}

void CDanteRouting::OnDeviceChanged(uint32_t changes)
{
    if (changes & DR_DEVICE_CHANGE_STATE)
        QueryDevice();
}

void CDanteRouting::OnRequestDone(void *request)
{
    StDanteRoutingContext *c = m_context;
    if (!c)
        return;
    for (dr_request_id &r : c->requests)
        if (r == request)
            r = nullptr;
}

int CDanteRouting::WaitForDevice()
{
    StDanteRoutingContext *c = m_context;
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (!m_stop) {
        const auto now = std::chrono::steady_clock::now();
        const dr_device_state state = dr_device_get_state(c->device);
        if (state == DR_DEVICE_STATE_ERROR)
            return -1;
        // Ready once active with every update answered: counts read while
        // a list is still being refilled would be short. Silence before that
        // is only the address resolution or the device taking its time.
        if (state == DR_DEVICE_STATE_ACTIVE && RequestsInFlight(c) == 0)
            return 0;
        if (now >= deadline)
            return kNotReady;
        // The address resolution opens and closes sockets: collect them anew
        // each time round.
        aud_socket_set set, ready;
        aud_socket_set_zero(&set);
        aud_socket_set_zero(&ready);
        if (dr_devices_get_sockets(c->set, &set) != AUD_SUCCESS)
            return -1;
        c->socketsChanged = false;
        const aud_utime step = {0, kStepUs};
        const aud_error e = aud_socket_set_wait(&set, &step, &ready);
        if (e == AUD_SUCCESS) {
            if (dr_devices_process(c->set, &ready) != AUD_SUCCESS)
                return -1;
        } else if (e != AUD_ERR_TIMEDOUT && e != AUD_ERR_INTERRUPTED) {
            return -1;
        }
    }
    return -1;
}

int CDanteRouting::RunQuery(int kind, StDanteRoutingCounts *counts)
{
    if (!m_context || !m_context->device)
        return -1;
    dr_device *d = m_context->device;
    switch (kind) {
    case eRxFlows:
    case eTxFlows:
        return ReadFlows(kind == eRxFlows, counts);
    case eLatency:
        counts->values[0] = int32_t(dr_device_get_tx_latency_us(d));
        counts->values[1] = int32_t(dr_device_get_tx_error_latency_us(d));
        counts->values[2] = dr_device_count_txchannels(d);
        counts->values[3] = int32_t(dr_device_get_rx_latency_us(d));
        counts->values[4] = int32_t(dr_device_get_rx_latency_max_us(d));
        counts->values[5] = dr_device_count_rxchannels(d);
        return 0;
    default:
        return -1;
    }
}

int CDanteRouting::ReadFlows(bool rx, StDanteRoutingCounts *counts)
{
    dr_device *d = m_context->device;
    const uint16_t flows = rx ? dr_device_count_rxflows(d) : dr_device_count_txflows(d);
    int unicast = 0;
    for (unsigned i = 0; i < flows; i++) {
        dr_flow_handle *h = nullptr;
        if ((rx ? dr_device_rxflow_at(d, i, &h) : dr_device_txflow_at(d, i, &h)) != AUD_SUCCESS)
            return -1;
        int isUnicast = 0;
        const aud_error e = FlowIsUnicast(h, rx, &isUnicast);
        dr_flow_release(&h);
        if (e != AUD_SUCCESS)
            return -1;
        unicast += isUnicast ? 1 : 0;
    }
    const int multicast = flows - unicast;
    counts->values[0] = rx ? dr_device_count_rxchannels(d) : dr_device_count_txchannels(d);
    counts->values[1] = rx ? dr_device_get_max_rxflows(d) : dr_device_get_max_txflows(d);
    counts->values[2] = flows;
    counts->values[3] = rx ? dr_device_count_rxflow_slots(d) : dr_device_count_txflow_slots(d);
    // Receive counts give multicast before unicast, transmit counts the other
    // way round: the order the getters and the events pass on.
    counts->values[4] = rx ? multicast : unicast;
    counts->values[5] = rx ? unicast : multicast;
    return 0;
}

// ---- Re-reads -------------------------------------------------------------------

void CDanteRouting::ScheduleRequery(const std::string &deviceName, int kind)
{
    if (!Enabled())
        return;
    std::lock_guard<std::mutex> lock(m_requeryLock);
    for (const StDanteRequeryEntry &e : m_requeries)
        if (e.deviceName == deviceName && e.kind == kind)
            return;
    StDanteRequeryEntry entry;
    entry.deviceName = deviceName;
    entry.kind = kind;
    // Flow changes come in bursts while flows are made: one re-read after
    // the burst is enough.
    entry.due = std::chrono::steady_clock::now() + (kind == eLatency ? std::chrono::seconds(0) : kFlowRequeryDelay);
    m_requeries.push_back(entry);
    m_wake.Pulse();
}

void CDanteRouting::ThreadMain()
{
    m_running = true;
    while (!m_stop) {
        // Noted before looking, so that a re-read scheduled meanwhile ends
        // the wait below.
        const uint64_t scheduled = m_wake.Pulses();
        bool taken = false;
        bool waiting = false;
        StDanteRequeryEntry entry;
        auto next = std::chrono::steady_clock::time_point::max();
        {
            std::lock_guard<std::mutex> lock(m_requeryLock);
            const auto now = std::chrono::steady_clock::now();
            for (auto it = m_requeries.begin(); it != m_requeries.end(); ++it) {
                if (it->due <= now) {
                    entry = *it;
                    m_requeries.erase(it);
                    taken = true;
                    break;
                }
                next = std::min(next, it->due);
                waiting = true;
            }
        }
        if (taken) {
            NotifyChange(entry.kind, entry.deviceName);
            continue;
        }
        const auto woken = [this, scheduled] { return m_stop.load() || m_wake.Pulses() != scheduled; };
        if (waiting)
            m_wake.WaitUntil(next, woken);
        else
            m_wake.Wait(woken);
    }
    m_running = false;
}

void CDanteRouting::NotifyChange(int kind, const std::string &deviceName)
{
    StDanteRoutingCounts counts;
    if (Query(kind, deviceName, &counts) != 0)
        return;
    StDanteEvent event;
    if (kind == eLatency) {
        event.code = DANTE_EVENT_LATENCY;
        event.values[0] = ReceiveLatency(counts);
    } else {
        event.code = kind == eRxFlows ? DANTE_EVENT_RX_FLOWS : DANTE_EVENT_TX_FLOWS;
        CopyFlowValues(counts, event.values);
    }
    // One event per device interface, each with that interface's MAC.
    if (m_listener)
        m_listener->PostDanteEvent(deviceName, event);
}
