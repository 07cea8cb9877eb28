/*
 * Receives the status messages of Dante devices and turns them into query answers or events. One
 * thread sleeps on the sockets of its own conmon client and of the query part, then has the
 * library process them; the callbacks find the listener through the client's user data. A message
 * then passes the vendor check, gets its device's name from the host and goes to the handler for
 * its type. A handler offers its values to a waiting query first, and several post an event when
 * none waits.
 */
#include "dante_audinate_listener.h"

#include "aud_socket.h"
#include "aud_time.h"
#include "conmon_audinate.h"
#include "conmon_audinate_bodies.h"
#include "conmon_client.h"
#include "conmon_message.h"
#include "dante_conmon_open.h"

#include <chrono>
#include <cstring>

namespace {

const char kClientName[] = "TZN_DanteListener";

// Depends on the user data that OpenClient sets before it connects, since the first callback may
// already need it.
CDanteAudinateListener *Owner(conmon_client *client)
{
    return client ? static_cast<CDanteAudinateListener *>(conmon_client_get_user_data(client)) : nullptr;
}

void OnConnectResponse(conmon_client *client, conmon_client_request_id, aud_error result)
{
    if (CDanteAudinateListener *self = Owner(client))
        self->OnConnected(client, result);
}

void OnMonitoring(conmon_client *client, conmon_channel_type, conmon_channel_direction, const conmon_message *message,
                  const uint8_t *body)
{
    CDanteAudinateListener *self = Owner(client);
    if (!self || !message)
        return;
    self->OnMonitoringMessage(conmon_message_get_source_device_id(message)->data,
                              conmon_message_get_vendor_id(message)->data, body,
                              conmon_message_get_body_size(message));
}

void Ignore(conmon_client *) {}
void IgnoreResponse(conmon_client *, conmon_client_request_id, aud_error) {}
void IgnoreSubscriptions(conmon_client *, unsigned, const conmon_subscription *const *) {}

// The channels whose messages the listener takes, in the order it registers them.
const struct {
    conmon_channel_type type;
    conmon_channel_direction direction;
} kRegistrations[] = {
    {CONMON_CHANNEL_TYPE_STATUS, CONMON_CHANNEL_DIRECTION_TX},
    {CONMON_CHANNEL_TYPE_BROADCAST, CONMON_CHANNEL_DIRECTION_TX},
    {CONMON_CHANNEL_TYPE_LOCAL, CONMON_CHANNEL_DIRECTION_TX},
    {CONMON_CHANNEL_TYPE_STATUS, CONMON_CHANNEL_DIRECTION_RX},
    {CONMON_CHANNEL_TYPE_BROADCAST, CONMON_CHANNEL_DIRECTION_RX},
};

// A failed processing round rests this long before the next.
const int64_t kErrorPauseMs = 100;

// A clocking body this long or shorter carries no clock-port states worth
// reading.
const size_t kClockPortsAfter = 89;

} // namespace

// The listener's thread uses all three until it is joined, so they must outlive it. A null query
// or sink just means that no answers or events go there.
CDanteAudinateListener::CDanteAudinateListener(CDanteHost *host, CDanteControlClient *query, CDanteEventSink *sink)
    : m_host(host), m_query(query), m_sink(sink)
{
}

CDanteAudinateListener::~CDanteAudinateListener()
{
    Stop();
    // Stop returns early while Dante is disabled, and a std::thread destroyed while joinable ends
    // the program, so the join is made up for here.
    if (m_thread.joinable())
        m_thread.join();
}

bool CDanteAudinateListener::Enabled() const
{
    return !m_host || m_host->IsDanteEnable();
}

int CDanteAudinateListener::Start()
{
    if (!Enabled() || !m_life.Restart(m_stop))
        return 0;
    // A thread that ended (stopped, or its client could not be opened) is
    // joined before the next one starts.
    if (m_thread.joinable())
        m_thread.join();
    m_thread = std::thread([this] {
        // ThreadMain runs to its end first; Finish then gets the stop flag and whether it failed,
        // and a false result runs ThreadMain again on the same thread.
        while (!m_life.Finish(m_stop, ThreadMain() != 0)) {
        }
    });
    return 0;
}

void CDanteAudinateListener::RequestStop()
{
    if (!Enabled())
        return;
    // The flag goes up before the wake, so that the woken loop finds it set. The thread is not
    // joined here.
    m_stop = true;
    m_wake.Wake();
}

void CDanteAudinateListener::Stop()
{
    if (!Enabled())
        return;
    m_stop = true;
    m_wake.Wake();
    // A thread cannot join itself. Called on the listener's own thread, Stop only raises the flag
    // and leaves the join to Start or the destructor.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

bool CDanteAudinateListener::IsRunning() const
{
    return Enabled() && m_running;
}

void CDanteAudinateListener::ResetStopFlag()
{
    m_stop = false;
}

int CDanteAudinateListener::OpenClient()
{
    if (!OpenDanteConmonClient(m_host, kClientName, &m_env, &m_client))
        return -1;
    conmon_client_set_user_data(m_client, this);
    if (conmon_client_connect(m_client, OnConnectResponse, nullptr) != AUD_SUCCESS) {
        // A failed connect must not leave a client open, because ThreadMain returns at once on -1
        // without closing it.
        CloseClient();
        return -1;
    }
    return 0;
}

void CDanteAudinateListener::CloseClient()
{
    CloseDanteConmonClient(m_host, &m_env, &m_client);
}

void CDanteAudinateListener::OnConnected(conmon_client *client, int result)
{
    if (!Enabled())
        return;
    if (result != AUD_SUCCESS) {
        // Try again shortly (a stop ends the pause); the loop keeps going
        // while the service is away.
        m_wake.Wait(nullptr, kErrorPauseMs);
        if (m_stop)
            return;
        conmon_client_disconnect(client);
        // The same callback takes the new result, so a service that stays away brings control back
        // here after each failed try.
        conmon_client_connect(client, OnConnectResponse, nullptr);
        return;
    }
    RegisterMessages(client);
}

void CDanteAudinateListener::RegisterMessages(conmon_client *client)
{
    conmon_client_set_networks_changed_callback(client, Ignore);
    conmon_client_set_dante_device_name_changed_callback(client, Ignore);
    conmon_client_set_dns_domain_name_changed_callback(client, Ignore);
    for (const auto &r : kRegistrations)
        conmon_client_register_monitoring_messages(client, IgnoreResponse, nullptr, r.type, r.direction,
                                                   OnMonitoring);
    // The listener subscribes to no device itself: the subscriber does that.
    conmon_client_set_subscriptions_changed_callback(client, IgnoreSubscriptions);
    m_registered = true;
}

int CDanteAudinateListener::ThreadMain()
{
    if (!Enabled())
        return -1;
    if (OpenClient() != 0)
        return -1;
    m_running = true;
    while (!m_stop) {
        // Asleep until a message comes (to this client or, while no query
        // holds it, to the query part's), a deadline of either client
        // (keepalive, reconnect) is due, or a stop wakes it.
        aud_socket_set set;
        aud_socket_set_zero(&set);
        conmon_client_get_sockets(m_client, &set);
        int64_t waitMs = CDanteWake::kMaxWaitMs;
        aud_utime next = {0, 0};
        if (conmon_client_get_next_timeout(m_client, &next) == AUD_SUCCESS) {
            const int64_t ms = CDanteWake::MsUntilWall(next);
            if (ms >= 0 && ms < waitMs)
                waitMs = ms;
        }
        if (m_query)
            m_query->AddIdleWait(&set, &waitMs);
        m_wake.Wait(&set, waitMs);
        if (m_stop)
            break;
        // Processed after every wait, readable or not, so that the client's
        // own deadlines are kept.
        if (conmon_client_process_sockets(m_client, &set, nullptr) != AUD_SUCCESS)
            m_wake.Wait(nullptr, kErrorPauseMs);
        if (m_query)
            m_query->ProcessIdle();
    }
    m_registered = false;
    CloseClient();
    // Cleared last, so that a listener that reports it no longer runs has already closed its
    // client.
    m_running = false;
    return 0;
}

void CDanteAudinateListener::OnMonitoringMessage(const uint8_t *sourceId, const uint8_t *vendor, const uint8_t *body,
                                                 size_t length)
{
    if (!Enabled() || !m_client || !body || !sourceId)
        return;
    // Only Audinate bodies are read as status messages.
    if (!vendor || std::memcmp(vendor, CONMON_VENDOR_ID_AUDINATE.data, sizeof CONMON_VENDOR_ID_AUDINATE.data) != 0)
        return;
    // A message names its sender only by ID, while queries and events go by device name; one whose
    // name the host does not know is dropped.
    std::string name;
    if (!m_host || !m_host->GetDeviceNameById(sourceId, &name) || name.empty())
        return;
    DispatchDanteStatusMessage(body, name, length);
}

// Gives 1 when the message answered a waiting query and 0 in all other cases, including bodies too
// short for the header and types without a handler.
int CDanteAudinateListener::DispatchDanteStatusMessage(const uint8_t *body, const std::string &name, size_t len)
{
    if (!Enabled() || !body || len < CONMON_AUDINATE_HEADER_SIZE)
        return 0;
    switch (conmon_audinate_get_type(body, len)) {
    case CONMON_AUDINATE_INTERFACE_STATUS:
        return OnInterfaceStatusMessage(body, name, len);
    case CONMON_AUDINATE_CLOCKING_STATUS:
        return OnClockingStatusMessage(body, name, len);
    case CONMON_AUDINATE_SRATE_STATUS:
        return OnSrateStatusMessage(body, name, len, CDanteControlClient::kSampleRate, DANTE_EVENT_SAMPLE_RATE);
    case CONMON_AUDINATE_ENC_STATUS:
        return OnSrateStatusMessage(body, name, len, CDanteControlClient::kEncoding, DANTE_EVENT_ENCODING);
    case CONMON_AUDINATE_IFSTATS_STATUS:
        return OnIfstatsStatusMessage(body, name, len);
    case CONMON_AUDINATE_MANF_VERSIONS_STATUS:
        return OnManfVersionsStatusMessage(body, name, len);
    case CONMON_AUDINATE_SRATE_PULLUP_STATUS:
        return OnSratePullupStatusMessage(body, name, len);
    case CONMON_AUDINATE_PROPERTY_CHANGE:
        // A change notice is not read for values; the host is asked to query the device again,
        // with 2 for a property, 0 for a receive flow and 1 for a transmit flow.
        if (m_host)
            m_host->ScheduleRequery(name, 2);
        return 0;
    case CONMON_AUDINATE_RX_FLOW_CHANGE:
        if (m_host)
            m_host->ScheduleRequery(name, 0);
        return 0;
    case CONMON_AUDINATE_TX_FLOW_CHANGE:
        if (m_host)
            m_host->ScheduleRequery(name, 1);
        return 0;
    case CONMON_AUDINATE_VERSIONS_STATUS:
        return OnVersionsStatusMessage(body, name, len);
    default:
        return 0;
    }
}

// Tags the values with the serial of the query that waits for this kind from this device. False
// leaves the message to the caller, which may try another kind or post an event; the response is a
// copy, so the caller's own stays unchanged.
bool CDanteAudinateListener::Answer(StDanteStatusResponse response, const std::string &name, int kind)
{
    uint32_t serial = 0;
    if (!m_query || !m_query->MatchQuery(name, kind, &serial))
        return false;
    response.kind = kind;
    response.serial = serial;
    response.deviceName = name;
    // Queued first, flagged after, so that the waiting query finds it.
    if (!m_query->AddStatusResponse(response))
        return false;
    m_query->SetResponseReceived(serial);
    return true;
}

void CDanteAudinateListener::PostDanteEvent(const std::string &deviceName, const StDanteEvent &event)
{
    if (!Enabled() || !m_sink)
        return;
    StDanteEvent e = event;
    // strncpy adds no terminator when the name fills the field, so a longer name is cut and the
    // last byte is set by hand.
    std::strncpy(e.deviceName, deviceName.c_str(), sizeof e.deviceName - 1);
    e.deviceName[sizeof e.deviceName - 1] = '\0';
    // This code gives a single record with a zero MAC and index 0; every other code gives two, one
    // for each interface index, however many interfaces the device has.
    if (e.code == DANTE_EVENT_SAFE_MODE) {
        std::memset(e.mac, 0, sizeof e.mac);
        e.interfaceIndex = 0;
        m_sink->PostDanteEventRecord(e);
        return;
    }
    for (int index = 0; index < 2; index++) {
        // Cleared in each round, so that the first interface's MAC does not stay in the second
        // record when the host has none to give.
        std::memset(e.mac, 0, sizeof e.mac);
        if (m_host)
            m_host->GetDeviceMac(deviceName, index, e.mac);
        e.interfaceIndex = index;
        m_sink->PostDanteEventRecord(e);
    }
}

int CDanteAudinateListener::OnInterfaceStatusMessage(const uint8_t *body, const std::string &name, size_t len)
{
    uint16_t deviceFlags = 0, count = 0;
    conmon_audinate_read_device_flags(body, len, &deviceFlags);
    if (conmon_audinate_read_interface_count(body, len, &count) != AUD_SUCCESS)
        return 0;
    conmon_audinate_interface ifs[2] = {};
    // At most two interfaces are taken, whatever the device counts; one that cannot be read is
    // skipped and its link state at the host stays as it was.
    for (uint16_t i = 0; i < 2 && i < count; i++) {
        if (conmon_audinate_read_interface(body, len, i, &ifs[i]) != AUD_SUCCESS)
            continue;
        if (m_host)
            m_host->SetInterfaceLinkState(name, i, (ifs[i].flags & 1) != 0);
    }
    StDanteStatusResponse r;
    uint8_t macs[12];
    std::memcpy(macs, ifs[0].mac, 6);
    std::memcpy(macs + 6, ifs[1].mac, 6);
    // The two MACs are packed as 12 raw bytes over values[0] to values[2], so these words are no
    // numbers and the plain values begin at index 3.
    std::memcpy(r.values, macs, sizeof macs);
    r.values[3] = deviceFlags & 1;
    r.values[4] = count;
    r.values[5] = ifs[0].link_speed;
    r.values[6] = ifs[0].flags;
    r.values[7] = ifs[1].link_speed;
    r.values[8] = ifs[1].flags;
    if (Answer(r, name, CDanteControlClient::kInterface) || Answer(r, name, CDanteControlClient::kInterfaceDetail))
        return 1;
    StDanteEvent e;
    e.code = DANTE_EVENT_INTERFACE;
    e.values[0] = deviceFlags & 1;
    e.values[1] = static_cast<int32_t>(ifs[0].link_speed);
    // 1 stands for a set link bit and 2 for a clear one, so flags of 3 give 1 and flags of 2 give
    // 2.
    e.values[2] = (ifs[0].flags & 1) ? 1 : 2;
    if (count > 1) {
        e.values[3] = static_cast<int32_t>(ifs[1].link_speed);
        e.values[4] = (ifs[1].flags & 1) ? 1 : 2;
    }
    PostDanteEvent(name, e);
    return 0;
}

// Serves both sample rate and encoding, whose bodies are read alike; kind and code from the
// dispatcher tell which query and which event it is.
int CDanteAudinateListener::OnSrateStatusMessage(const uint8_t *body, const std::string &name, size_t len, int kind,
                                                 int32_t code)
{
    uint32_t current = 0, second = 0, count = 0;
    uint16_t flag = 0;
    if (conmon_audinate_read_srate(body, len, &current, &second, &flag) != AUD_SUCCESS)
        return 0;
    conmon_audinate_read_field(body, len, CONMON_AUDINATE_F_SRATE_LIST_COUNT, 0, &count);
    StDanteStatusResponse r;
    r.values[0] = count;
    r.values[1] = current;
    r.values[2] = second;
    if (Answer(r, name, kind))
        return 1;
    StDanteEvent e;
    e.code = code;
    e.values[0] = static_cast<int32_t>(current);
    PostDanteEvent(name, e);
    return 0;
}

int CDanteAudinateListener::OnIfstatsStatusMessage(const uint8_t *body, const std::string &name, size_t len)
{
    uint32_t c[2][CONMON_AUDINATE_IFSTATS_COUNTERS] = {};
    for (uint16_t i = 0; i < 2; i++)
        if (conmon_audinate_read_ifstats_record(body, len, i, 0, c[i]) != AUD_SUCCESS)
            std::memset(c[i], 0, sizeof c[i]);
    // Counters as read: 0 -> word 0, 1 -> 4, 2 -> 8, 3 -> 12, 4 -> 20.
    StDanteStatusResponse r;
    r.values[0] = c[0][4];
    r.values[1] = c[1][4];
    for (int i = 0; i < 2; i++) {
        // Each interface takes four words from index 2 on, with counters 1 and 2 changing places:
        // for the second interface, counters 0, 2, 1 and 3 land in values[6] to values[9].
        r.values[2 + 4 * i] = c[i][0];
        r.values[3 + 4 * i] = c[i][2];
        r.values[4 + 4 * i] = c[i][1];
        r.values[5 + 4 * i] = c[i][3];
    }
    return Answer(r, name, CDanteControlClient::kStatistics) ? 1 : 0;
}

int CDanteAudinateListener::OnClockingStatusMessage(const uint8_t *body, const std::string &name, size_t len)
{
    uint16_t mute = 0, lock = 0, detail = 0;
    conmon_audinate_read_clock_mute(body, len, &mute);
    if (conmon_audinate_read_clock_lock(body, len, &lock, &detail) != AUD_SUCCESS)
        return 0;
    int codes[6] = {};
    if (len > kClockPortsAfter) {
        uint16_t ports = 0;
        if (conmon_audinate_read_clock_port_count(body, len, &ports) == AUD_SUCCESS) {
            // Ports beyond six are ignored, and a port whose state is zero or unreadable keeps
            // code 0.
            for (uint16_t i = 0; i < ports && i < 6; i++) {
                uint16_t state = 0;
                if (conmon_audinate_read_clock_port_state(body, len, i, &state) == AUD_SUCCESS && state != 0)
                    codes[i] = DanteClockStateCodeOf(conmon_audinate_clock_state_name(state));
            }
        }
    }
    StDanteStatusResponse r;
    r.values[0] = mute;
    r.values[1] = lock;
    r.values[2] = detail;
    for (int i = 0; i < 6; i++)
        r.values[3 + i] = static_cast<uint32_t>(codes[i]);
    if (Answer(r, name, CDanteControlClient::kClocking))
        return 1;
    // Lock 2 counts as locked by itself, lock 3 only together with detail 3.
    const bool locked = lock == 2 || (lock == 3 && detail == 3);
    StDanteEvent e;
    e.code = DANTE_EVENT_CLOCKING;
    // Two flags share the word, bit 0 for mute and bit 8 for lock: a muted and locked device gives
    // 1 + 256 = 257.
    e.values[0] = (mute != 0 ? 1 : 0) | (locked ? 1 << 8 : 0);
    for (int i = 0; i < 6; i++)
        e.values[1 + i] = codes[i];
    PostDanteEvent(name, e);
    return 0;
}

int CDanteAudinateListener::OnManfVersionsStatusMessage(const uint8_t *body, const std::string &name, size_t len)
{
    char manufacturer[CONMON_AUDINATE_NAME_TEXT] = {};
    char model[CONMON_AUDINATE_NAME_TEXT] = {};
    if (conmon_audinate_read_manufacturer_name(body, len, manufacturer) != AUD_SUCCESS)
        manufacturer[0] = '\0';
    if (conmon_audinate_read_model_name(body, len, model) != AUD_SUCCESS)
        model[0] = '\0';
    uint32_t serial = 0;
    // Names need a text response of their own, so the steps of Answer are repeated here in the
    // same order, queue first and then flag. Without a waiting query the message is dropped.
    if (!m_query || !m_query->MatchQuery(name, CDanteControlClient::kManufacturer, &serial))
        return 0;
    StDanteNameResponse r;
    r.serial = serial;
    r.deviceName = name;
    r.manufacturer = manufacturer;
    r.model = model;
    if (!m_query->AddNameResponse(r))
        return 0;
    m_query->SetResponseReceived(serial);
    return 1;
}

int CDanteAudinateListener::OnSratePullupStatusMessage(const uint8_t *body, const std::string &name, size_t len)
{
    uint32_t current = 0, second = 0;
    if (conmon_audinate_read_pullup(body, len, &current, &second) != AUD_SUCCESS)
        return 0;
    StDanteStatusResponse r;
    r.values[0] = current;
    r.values[1] = second;
    if (Answer(r, name, CDanteControlClient::kPullUp))
        return 1;
    StDanteEvent e;
    e.code = DANTE_EVENT_PULL_UP;
    e.values[0] = static_cast<int32_t>(current);
    PostDanteEvent(name, e);
    return 0;
}

// The capabilities word only ever answers a query; no event follows when none waits.
int CDanteAudinateListener::OnVersionsStatusMessage(const uint8_t *body, const std::string &name, size_t len)
{
    uint32_t word = 0;
    if (conmon_audinate_read_capabilities(body, len, &word) != AUD_SUCCESS)
        return 0;
    StDanteStatusResponse r;
    r.values[0] = word;
    return Answer(r, name, CDanteControlClient::kVersions) ? 1 : 0;
}
