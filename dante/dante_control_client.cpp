/*
 * Asks Dante devices for their status, one query at a time, and blocks the caller until the answer
 * is in. A getter reaches RequestStatus under m_queryMutex; it records the query, sends a control
 * message, and waits first for the acknowledgement, then for m_answered. The device's answer comes
 * in from outside through AddStatusResponse or AddNameResponse, which must be called before
 * SetResponseReceived, as that lets the query go on to collect it. Locks are taken in the order
 * m_queryMutex, m_currentMutex, then a response list's mutex. With the switch off the getters
 * return 0 and leave their outputs untouched.
 */
#include "dante_control_client.h"

#include "aud_time.h"
#include "conmon_audinate.h"
#include "conmon_client.h"
#include "conmon_message.h"
#include "dante_conmon_open.h"
#include "tzn_result.h"

#include <chrono>
#include <cstring>

namespace {

const char kClientName[] = "TZN_DanteController";
const int kNameField = 32; // the control message's device-name field, with its NUL

// Gives null for a null client or when no user data is set, so callers must check the result.
CDanteControlClient *Owner(conmon_client *client)
{
    return client ? static_cast<CDanteControlClient *>(conmon_client_get_user_data(client)) : nullptr;
}

void OnRequestResponse(conmon_client *client, conmon_client_request_id id, aud_error result)
{
    if (CDanteControlClient *self = Owner(client))
        self->RequestResponse(id, result);
}

void OnNetworksChanged(conmon_client *) {}

// What RequestStatus passes to the query builder for one kind. The table below is indexed by kind,
// so its entries must stay in the order of the kind constants.
struct QueryShape {
    uint16_t type;
    uint32_t word;
};

// The Audinate query body each kind sends.
const QueryShape kQueries[9] = {
    {CONMON_AUDINATE_INTERFACE_QUERY, 0},      {CONMON_AUDINATE_INTERFACE_QUERY, 0},
    {CONMON_AUDINATE_SRATE_QUERY, 0},          {CONMON_AUDINATE_ENC_QUERY, 0},
    {CONMON_AUDINATE_IFSTATS_QUERY, 0},        {CONMON_AUDINATE_CLOCKING_QUERY, 0},
    {CONMON_AUDINATE_MANF_VERSIONS_QUERY, 1000000}, {CONMON_AUDINATE_SRATE_PULLUP_QUERY, 0},
    {CONMON_AUDINATE_VERSIONS_QUERY, 1000000},
};

using Clock = std::chrono::steady_clock;

// The position in this list is the state's code, and kClockNames uses the same positions:
// "PRE_MASTER" is code 4 and is shown as "Pre-Leader".
const char *const kClockTexts[6] = {"DISABLED", "MASTER", "SLAVE", "LISTENING", "PRE_MASTER", "PASSIVE"};
const char *const kClockNames[6] = {"-", "Leader", "Follower", "Listening", "Pre-Leader", "Passive"};

} // namespace

// Compares the exact text, case included. A null or unknown text gives 0, the same code as
// "DISABLED".
int DanteClockStateCodeOf(const char *text)
{
    if (!text)
        return 0;
    for (int i = 0; i < 6; i++)
        if (std::strcmp(text, kClockTexts[i]) == 0)
            return i;
    return 0;
}

// A code outside 0 to 5, such as -1 or 6, is shown as "-", so values from a device can be passed
// in unchecked.
const char *DanteClockStateDisplayName(int code)
{
    return code >= 0 && code < 6 ? kClockNames[code] : kClockNames[0];
}

// Connects at once. If no client could be opened the object still exists, and its queries return
// -1 until a Reinitialize succeeds.
CDanteControlClient::CDanteControlClient(CDanteHost *host) : m_host(host)
{
    Connect();
}

CDanteControlClient::~CDanteControlClient()
{
    // Abort, wake, lock, in this order: a running query sees the flag, returns and releases the
    // lock, and only then is the client it was using freed.
    m_abort = true;
    m_wake.Wake();
    std::lock_guard<std::mutex> query(m_queryMutex);
    CloseClient();
}

// Without a host there is no switch to ask, and the client counts as enabled.
bool CDanteControlClient::Enabled() const
{
    return !m_host || m_host->IsDanteEnable();
}

// Runs from the constructor or with the query lock held. It does not wait for the connect
// response; a later process call delivers that to RequestResponse.
int CDanteControlClient::Connect()
{
    aud_env *env = nullptr;
    conmon_client *client = nullptr;
    if (!OpenDanteConmonClient(m_host, kClientName, &env, &client))
        return -1;
    conmon_client_set_user_data(client, this);
    conmon_client_set_networks_changed_callback(client, OnNetworksChanged);
    m_env = env;
    m_client = client;
    conmon_client_request_id id = nullptr;
    if (conmon_client_connect(client, OnRequestResponse, &id) != AUD_SUCCESS)
        return -1; // the client stays; a later Reinitialize starts afresh
    m_connectRequest = id;
    return 0;
}

// Call with the query lock held, since a running query uses m_client. The request ids are
// forgotten too, so that they cannot match a request of the next client.
void CDanteControlClient::CloseClient()
{
    CloseDanteConmonClient(m_host, &m_env, &m_client);
    m_connectRequest = nullptr;
    m_queryRequest = nullptr;
}

// m_abort stays set afterwards. ResumeAfterAbort does not clear it without a client, so only
// Reinitialize brings queries back.
int CDanteControlClient::Shutdown()
{
    if (!Enabled())
        return 0;
    m_abort = true;
    // A running query wakes, ends and lets the client go.
    m_wake.Wake();
    std::lock_guard<std::mutex> query(m_queryMutex);
    CloseClient();
    return 0;
}

int CDanteControlClient::Reinitialize()
{
    // Waits for a running query to end by itself; unlike Shutdown this neither aborts nor wakes
    // it.
    std::lock_guard<std::mutex> query(m_queryMutex);
    CloseClient();
    m_abort = false;
    m_answered = false;
    m_waiting = false;
    m_ackResult = 0;
    ClearQuery();
    Connect();
    return 0;
}

// Takes no query lock, since the running query holds it for its whole wait. Later queries return
// -1 as well, until ResumeAfterAbort or Reinitialize clears the flag.
void CDanteControlClient::RequestAbort()
{
    if (!Enabled())
        return;
    m_abort = true;
    m_wake.Wake();
}

void CDanteControlClient::ResumeAfterAbort()
{
    // Getting the lock means the aborted query has returned. Clearing the flag earlier could let
    // that query miss the abort and wait on.
    std::lock_guard<std::mutex> query(m_queryMutex);
    if (Enabled() && m_client)
        m_abort = false;
}

void CDanteControlClient::RequestResponse(conmon_client_request *id, int result)
{
    if (!Enabled() || !id)
        return;
    // Only the running query's acknowledgement ends its wait; the answer to
    // the Connect request must not pass for it.
    if (id == m_queryRequest.load()) {
        // Stored before m_waiting is cleared, because WaitForRequestAck reads the result as soon
        // as it sees the wait ended.
        m_ackResult = result == AUD_SUCCESS ? 0 : static_cast<int>(TZN_RET_DANTE_FAILED);
        m_waiting = false;
    } else if (id == m_connectRequest.load()) {
        m_connectRequest = nullptr;
    }
}

// Tells whether an answer of this kind from this device is wanted now, and hands out the serial
// that the answer must carry to be accepted by AddStatusResponse or AddNameResponse.
bool CDanteControlClient::MatchQuery(const std::string &deviceName, int kind, uint32_t *serial) const
{
    if (!Enabled())
        return false;
    std::lock_guard<std::mutex> lock(m_currentMutex);
    if (m_queryKind != kind || m_queryName.empty() || m_queryName != deviceName)
        return false;
    if (serial)
        *serial = m_querySerial;
    return true;
}

// Separates the two idle cases: kSwitchOff when the switch is off, kNoQuery when it is on and
// nothing is being asked.
int CDanteControlClient::GetQueryType() const
{
    if (!Enabled())
        return kSwitchOff;
    std::lock_guard<std::mutex> lock(m_currentMutex);
    return m_queryKind;
}

std::string CDanteControlClient::GetQueryDeviceName() const
{
    if (!Enabled())
        return std::string();
    std::lock_guard<std::mutex> lock(m_currentMutex);
    return m_queryName;
}

// Queues an answer without waking the query; false means that it was refused. The kind is not
// compared here but in TakeStatus.
bool CDanteControlClient::AddStatusResponse(const StDanteStatusResponse &response)
{
    if (!Enabled())
        return false;
    // Checked and queued under the query's own lock, so that an answer that
    // was meant for a query that has just ended cannot reach the next one.
    std::lock_guard<std::mutex> current(m_currentMutex);
    // The serial tells apart two queries to the same device: while query 8 runs, a late answer
    // with serial 7 is refused although the name fits.
    if (m_queryKind == kNoQuery || response.serial != m_querySerial || response.deviceName != m_queryName)
        return false;
    std::lock_guard<std::mutex> lock(m_statusMutex);
    m_statusResponses.push_back(response);
    return true;
}

// Same checks as AddStatusResponse, but for the separate list that TakeName reads.
bool CDanteControlClient::AddNameResponse(const StDanteNameResponse &response)
{
    if (!Enabled())
        return false;
    std::lock_guard<std::mutex> current(m_currentMutex);
    if (m_queryKind == kNoQuery || response.serial != m_querySerial || response.deviceName != m_queryName)
        return false;
    std::lock_guard<std::mutex> lock(m_nameMutex);
    m_nameResponses.push_back(response);
    return true;
}

void CDanteControlClient::SetResponseReceived(uint32_t serial)
{
    if (!Enabled())
        return;
    std::lock_guard<std::mutex> current(m_currentMutex);
    // A report with an old serial is ignored, so it cannot end the wait of a newer query.
    if (m_queryKind != kNoQuery && serial == m_querySerial) {
        m_answered = true;
        m_wake.Wake();
    }
}

// Runs before and after each query. m_currentMutex is held throughout, so no answer can slip in
// between resetting the kind and emptying the lists; once the kind is kNoQuery, further answers
// are refused.
void CDanteControlClient::ClearQuery()
{
    std::lock_guard<std::mutex> current(m_currentMutex);
    m_answered = false;
    m_queryKind = kNoQuery;
    m_queryName.clear();
    m_queryRequest = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_statusMutex);
        m_statusResponses.clear();
    }
    std::lock_guard<std::mutex> lock(m_nameMutex);
    m_nameResponses.clear();
}

void CDanteControlClient::ProcessIdle()
{
    if (!Enabled())
        return;
    // Only tries the lock: a running query processes the client itself in WaitStep, and the idle
    // caller must not block behind it.
    std::unique_lock<std::mutex> query(m_queryMutex, std::try_to_lock);
    if (query.owns_lock() && m_client)
        conmon_client_process(m_client);
}

// Lets an outside loop sleep on this client's sockets and deadline and then call ProcessIdle.
// While a query runs, set and *waitMs stay as they are.
void CDanteControlClient::AddIdleWait(aud_socket_set *set, int64_t *waitMs)
{
    if (!Enabled() || !set || !waitMs)
        return;
    std::unique_lock<std::mutex> query(m_queryMutex, std::try_to_lock);
    if (!query.owns_lock() || !m_client)
        return;
    conmon_client_get_sockets(m_client, set);
    aud_utime next = {0, 0};
    if (conmon_client_get_next_timeout(m_client, &next) == AUD_SUCCESS) {
        const int64_t ms = CDanteWake::MsUntilWall(next);
        if (ms >= 0 && ms < *waitMs)
            *waitMs = ms;
    }
}

// One sleep and one round of processing, with the query lock held. The sleep ends at the earlier
// of the two limits: with 1200 ms left and a client deadline in 300 ms it lasts at most 300. It
// can return early, so callers check their condition again in a loop.
void CDanteControlClient::WaitStep(Clock::time_point deadline)
{
    aud_socket_set set;
    aud_socket_set_zero(&set);
    conmon_client_get_sockets(m_client, &set);
    int64_t waitMs = CDanteWake::MsUntil(deadline);
    aud_utime next = {0, 0};
    if (conmon_client_get_next_timeout(m_client, &next) == AUD_SUCCESS) {
        const int64_t ms = CDanteWake::MsUntilWall(next);
        if (ms >= 0 && ms < waitMs)
            waitMs = ms;
    }
    m_wake.Wait(&set, waitMs);
    // Processed after a timeout too, since the client's own deadline may be what ended the sleep.
    // The request callbacks run in here.
    conmon_client_process(m_client);
}

// Returns 0 or the acknowledgement's error, -1 on an abort, and TZN_RET_DANTE_NO_ANSWER when
// kWaitMs passes without one.
int CDanteControlClient::WaitForRequestAck()
{
    if (!m_client)
        return -1;
    m_waiting = true;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (Clock::now() <= deadline) {
        if (m_abort)
            return -1;
        if (!m_waiting)
            break;
        WaitStep(deadline);
    }
    if (m_waiting) {
        m_waiting = false;
        return TZN_RET_DANTE_NO_ANSWER;
    }
    return m_ackResult.load();
}

// Call with the query lock held.
int CDanteControlClient::RequestStatus(int kind, const std::string &name, int option)
{
    // An abort set earlier stops the query before anything is sent.
    if (m_abort)
        return -1;
    if (!m_env || !m_client)
        return -1;
    ClearQuery();
    // The kind is an index into kQueries, whose last entry is kVersions; anything outside is
    // turned away with 2.
    if (kind < 0 || kind > kVersions)
        return 2;
    uint8_t body[64] = {};
    const size_t size = conmon_audinate_build_query(body, sizeof body, kQueries[kind].type, kQueries[kind].word,
                                                    kind == kStatistics && option == 1);
    // A size of 0 means no body was built, so there is nothing to send.
    if (size == 0)
        return TZN_RET_DANTE_NOT_SENT;
    char field[kNameField] = {};
    // The field starts zeroed and at most 31 bytes are copied, so it always ends in a NUL. A
    // 40-byte name is cut to its first 31, and m_queryName keeps that cut form, which answers must
    // then match.
    std::strncpy(field, name.c_str(), kNameField - 1);
    // fetch_add returns the old value, so with m_serial at 7 this query gets 8, and m_serial holds
    // 8 as well.
    const uint32_t serial = m_serial.fetch_add(1) + 1;
    {
        // Recorded before the send, so that even a very quick answer finds its query.
        std::lock_guard<std::mutex> current(m_currentMutex);
        m_queryName = field;
        m_queryKind = kind;
        m_querySerial = serial;
    }
    // Anything the service sent meanwhile (keepalive answers, a late
    // acknowledgement) is taken in before this query's request goes out.
    conmon_client_process(m_client);
    const aud_utime timeout = {2, 0};
    conmon_client_request_id id = nullptr;
    m_waiting = true; // the acknowledgement may come inside the send
    const aud_error e = conmon_client_send_control_message(m_client, OnRequestResponse, &id, field, 0xFFFF,
                                                           &CONMON_VENDOR_ID_AUDINATE, body, size, &timeout);
    if (e != AUD_SUCCESS) {
        m_waiting = false;
        return TZN_RET_DANTE_NOT_SENT;
    }
    m_queryRequest = id;
    // The acknowledgement concerns the request alone; the device's answer is a separate event. Any
    // result but 0 ends the query here.
    int ret = WaitForRequestAck();
    if (ret != 0)
        return ret;
    // The answer gets a fresh kWaitMs, so a whole query can block for about twice that time.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (Clock::now() <= deadline) {
        if (m_abort)
            return -1;
        if (m_answered)
            break;
        WaitStep(deadline);
    }
    // Read once more, because the answer may have come in the last WaitStep, just as the deadline
    // passed.
    return m_answered ? 0 : TZN_RET_DANTE_NO_ANSWER;
}

// Call with the query lock held, before ClearQuery.
int CDanteControlClient::TakeStatus(int kind, StDanteStatusResponse *out)
{
    // The serial is copied and m_currentMutex released before the list is locked, so the two are
    // not held together here.
    uint32_t serial;
    {
        std::lock_guard<std::mutex> current(m_currentMutex);
        serial = m_querySerial;
    }
    std::lock_guard<std::mutex> lock(m_statusMutex);
    for (const StDanteStatusResponse &r : m_statusResponses) {
        // The first answer with the right serial and kind wins; the others are dropped with the
        // list.
        if (r.serial == serial && r.kind == kind) {
            *out = r;
            // r refers to an element of this list, so the copy has to be made before the clear.
            m_statusResponses.clear();
            return 0;
        }
    }
    m_statusResponses.clear();
    return -1;
}

// Counterpart of TakeStatus for the name list, where kManufacturer is the one kind accepted. Call
// it with the query lock held, before ClearQuery.
int CDanteControlClient::TakeName(StDanteNameResponse *out)
{
    uint32_t serial;
    {
        std::lock_guard<std::mutex> current(m_currentMutex);
        serial = m_querySerial;
    }
    std::lock_guard<std::mutex> lock(m_nameMutex);
    for (const StDanteNameResponse &r : m_nameResponses) {
        if (r.serial == serial && r.kind == kManufacturer) {
            *out = r;
            m_nameResponses.clear();
            return 0;
        }
    }
    m_nameResponses.clear();
    return -1;
}

int CDanteControlClient::Query(int kind, const std::string &name, int option, StDanteStatusResponse *out)
{
    // Held from the send until the answer is taken, so callers on several threads are served one
    // after another.
    std::lock_guard<std::mutex> query(m_queryMutex);
    int ret = RequestStatus(kind, name, option);
    if (ret == 0)
        ret = TakeStatus(kind, out);
    // Runs after failures too, so that answers arriving later are refused.
    ClearQuery();
    return ret;
}

int CDanteControlClient::GetInterfaceStatus(const std::string &name, uint8_t mac0[6], uint8_t mac1[6],
                                            int *redundancy, int *count)
{
    if (!Enabled())
        return 0;
    StDanteStatusResponse r;
    const int ret = Query(kInterface, name, 0, &r);
    if (ret != 0)
        return ret;
    // The first three words are 12 bytes holding two MAC addresses back to back: bytes 0 to 5 and
    // 6 to 11. The second starts in the middle of values[1], hence the byte copy.
    uint8_t macs[12];
    std::memcpy(macs, r.values, sizeof macs);
    if (mac0)
        std::memcpy(mac0, macs, 6);
    if (mac1)
        std::memcpy(mac1, macs + 6, 6);
    if (redundancy)
        *redundancy = static_cast<int>(r.values[3]);
    if (count)
        *count = static_cast<int>(r.values[4]);
    return 0;
}

// Hands out the raw words, so the caller's array must have room for all of them. GetMode unpacks
// them.
int CDanteControlClient::GetInterfaceStatusDetail(const std::string &name, uint32_t values[10])
{
    if (!Enabled())
        return 0;
    StDanteStatusResponse r;
    const int ret = Query(kInterfaceDetail, name, 0, &r);
    if (ret == 0 && values)
        std::memcpy(values, r.values, sizeof r.values);
    return ret;
}

int CDanteControlClient::GetSampleRateStatus(const std::string &name, uint32_t values[3])
{
    if (!Enabled())
        return 0;
    StDanteStatusResponse r;
    const int ret = Query(kSampleRate, name, 0, &r);
    if (ret == 0 && values)
        std::memcpy(values, r.values, 3 * sizeof(uint32_t));
    return ret;
}

int CDanteControlClient::GetEncodingStatus(const std::string &name, uint32_t values[3])
{
    if (!Enabled())
        return 0;
    StDanteStatusResponse r;
    const int ret = Query(kEncoding, name, 0, &r);
    if (ret == 0 && values)
        std::memcpy(values, r.values, 3 * sizeof(uint32_t));
    return ret;
}

int CDanteControlClient::GetInterfaceStatistics(const std::string &name, uint32_t values[10], int extended)
{
    if (!Enabled())
        return 0;
    StDanteStatusResponse r;
    // The option matters to RequestStatus only when it is exactly 1; any other value asks for the
    // plain statistics.
    const int ret = Query(kStatistics, name, extended, &r);
    if (ret == 0 && values)
        std::memcpy(values, r.values, sizeof r.values);
    return ret;
}

// GetMuteStatus reads these nine words: mute in 0, lock state in 1 and 2, port states in 3 to 8.
int CDanteControlClient::GetClockingStatus(const std::string &name, uint32_t values[9])
{
    if (!Enabled())
        return 0;
    StDanteStatusResponse r;
    const int ret = Query(kClocking, name, 0, &r);
    if (ret == 0 && values)
        std::memcpy(values, r.values, 9 * sizeof(uint32_t));
    return ret;
}

int CDanteControlClient::GetManufacturerVersions(const std::string &name, std::string *manufacturer,
                                                 std::string *model)
{
    if (!Enabled())
        return 0;
    // Repeats the steps of Query, because this answer lies in the name list and is fetched with
    // TakeName.
    std::lock_guard<std::mutex> query(m_queryMutex);
    int ret = RequestStatus(kManufacturer, name, 0);
    StDanteNameResponse r;
    if (ret == 0)
        ret = TakeName(&r);
    ClearQuery();
    if (ret == 0) {
        if (manufacturer)
            *manufacturer = r.manufacturer;
        if (model)
            *model = r.model;
    }
    return ret;
}

int CDanteControlClient::GetPullUpStatus(const std::string &name, uint32_t values[2])
{
    if (!Enabled())
        return 0;
    StDanteStatusResponse r;
    const int ret = Query(kPullUp, name, 0, &r);
    if (ret == 0 && values)
        std::memcpy(values, r.values, 2 * sizeof(uint32_t));
    return ret;
}

int CDanteControlClient::GetVersionsStatus(const std::string &name, uint32_t *capabilities)
{
    if (!Enabled())
        return 0;
    StDanteStatusResponse r;
    const int ret = Query(kVersions, name, 0, &r);
    if (ret == 0 && capabilities)
        *capabilities = r.values[0];
    return ret;
}

int CDanteControlClient::GetInterfaceMacList(const std::string &name, std::vector<std::vector<uint8_t>> *macs)
{
    if (!macs)
        return 2;
    if (!Enabled())
        return 0;
    uint8_t mac0[6] = {}, mac1[6] = {};
    int redundancy = 0, count = 0;
    const int ret = GetInterfaceStatus(name, mac0, mac1, &redundancy, &count);
    if (ret != 0)
        return ret;
    // Appended to what the caller's list already holds; the list is not cleared.
    macs->emplace_back(mac0, mac0 + 6);
    static const uint8_t zero[6] = {};
    // The second address needs both a count above 1 and a nonzero value: a count of 2 with an
    // all-zero mac1 gives one entry.
    if (count > 1 && std::memcmp(mac1, zero, 6) != 0)
        macs->emplace_back(mac1, mac1 + 6);
    return 0;
}

int CDanteControlClient::GetCapabilityFlags(const std::string &name, int *flags)
{
    if (!Enabled())
        return 0;
    uint32_t word = 0;
    const int ret = GetVersionsStatus(name, &word);
    if (ret != 0)
        return ret;
    // Packs four scattered bits into the low four: a word of 0x2018 has 0x8, 0x10 and 0x2000 set
    // and gives 1 + 2 + 8 = 11.
    if (flags)
        *flags = ((word & 0x8) ? 1 : 0) | ((word & 0x10) ? 2 : 0) | ((word & 0x200) ? 4 : 0) |
                 ((word & 0x2000) ? 8 : 0);
    return 0;
}

int CDanteControlClient::GetSampleRate(const std::string &name, int *value)
{
    if (!Enabled())
        return 0;
    // A host is required here, although Enabled does without one, because the host decides whether
    // this device may be asked.
    if (!m_host || !m_host->CanQuery(name, 0))
        return -1;
    uint32_t v[3] = {};
    const int ret = GetSampleRateStatus(name, v);
    if (ret == 0 && value)
        *value = static_cast<int>(v[1]);
    return ret;
}

int CDanteControlClient::GetBitDepth(const std::string &name, int *value)
{
    if (!Enabled())
        return 0;
    if (!m_host || !m_host->CanQuery(name, 1))
        return -1;
    uint32_t v[3] = {};
    const int ret = GetEncodingStatus(name, v);
    if (ret == 0 && value)
        *value = static_cast<int>(v[1]);
    return ret;
}

// Works like GetSampleRate and GetBitDepth, but the value is in the first word of the answer, not
// the second.
int CDanteControlClient::GetPullUpDown(const std::string &name, int *value)
{
    if (!Enabled())
        return 0;
    if (!m_host || !m_host->CanQuery(name, 2))
        return -1;
    uint32_t v[2] = {};
    const int ret = GetPullUpStatus(name, v);
    if (ret == 0 && value)
        *value = static_cast<int>(v[0]);
    return ret;
}

int CDanteControlClient::GetMuteStatus(const std::string &name, bool *mute, bool *clockLocked,
                                       std::vector<std::string> *portClockStates)
{
    if (!Enabled())
        return 0;
    uint32_t v[9] = {};
    const int ret = GetClockingStatus(name, v);
    if (ret != 0)
        return ret;
    if (mute)
        *mute = v[0] != 0;
    // Locked when the first word is 2, or when both are 3; 3 followed by 2 is not locked.
    if (clockLocked)
        *clockLocked = v[1] == 2 || (v[1] == 3 && v[2] == 3);
    if (portClockStates) {
        // Cleared only after the query succeeded, so on failure the caller keeps its old list. On
        // success it has six names, with "-" for an unknown code.
        portClockStates->clear();
        for (int i = 0; i < 6; i++)
            portClockStates->push_back(DanteClockStateDisplayName(static_cast<int>(v[3 + i])));
    }
    return 0;
}

int CDanteControlClient::GetMode(const std::string &name, int values[6], const uint8_t deviceMac[6])
{
    if (!Enabled())
        return 0;
    uint32_t v[10] = {};
    const int ret = GetInterfaceStatusDetail(name, v);
    if (ret != 0)
        return ret;
    if (!values)
        return 0;
    uint8_t macs[12];
    // Same layout as in GetInterfaceStatus: two addresses in the first 12 bytes.
    std::memcpy(macs, v, sizeof macs);
    values[0] = static_cast<int>(v[3]);
    values[1] = static_cast<int>(v[5]);
    // Only the lowest bit counts: 5 gives 1 and 4 gives 2.
    values[2] = (v[6] & 1) ? 1 : 2;
    values[3] = static_cast<int>(v[7]);
    if (v[4] > 1) {
        values[4] = (v[8] & 1) ? 1 : 2;
        // 0 when deviceMac equals the first address in the answer; 1 for any other address and for
        // a null deviceMac.
        values[5] = deviceMac && std::memcmp(deviceMac, macs, 6) == 0 ? 0 : 1;
    } else {
        values[4] = 0;
        values[5] = 0;
    }
    return 0;
}

int CDanteControlClient::GetManufacturerName(const std::string &name, std::string *manufacturer, std::string *model)
{
    return GetManufacturerVersions(name, manufacturer, model);
}

// Drops the first two of the ten words: v[2] goes to values[0] and v[9] to values[7].
int CDanteControlClient::GetPortStatus(const std::string &name, int values[8], int extended)
{
    if (!Enabled())
        return 0;
    uint32_t v[10] = {};
    const int ret = GetInterfaceStatistics(name, v, extended);
    if (ret == 0 && values)
        for (int i = 0; i < 8; i++)
            values[i] = static_cast<int>(v[2 + i]);
    return ret;
}
