/*
 * Turns queued device names into keepalive subscriptions on a worker thread. AddSubscribe puts a
 * name into m_queue under m_mxQueue and wakes the thread; ThreadMain opens and connects the
 * client, then repeatedly sleeps, processes the client and hands over to ProcessQueue. Responses
 * arrive through DanteClientCallbacks while the thread itself is processing the client, so
 * m_pendingRequest, m_responseResult and m_socketsChanged need no lock. Stopping means setting
 * m_stop first and then waking the thread, since its waits look at the flag after they return.
 */
#include "dante_client.h"

#include "dante_manager.h"

#include "aud_env.h"
#include "aud_error.h"
#include "aud_socket.h"
#include "aud_time.h"
#include "conmon_client.h"


namespace {
constexpr char kClientName[] = "DanteClient";

// Lowers *waitMs to the client's next deadline (keepalive, reconnect).
void LowerToNextTimeout(const conmon_client *client, int64_t *waitMs)
{
    // A failed call or a negative time leaves *waitMs alone, so the caller's own limit stands.
    // With *waitMs at 3000 and a deadline 800 ms away it becomes 800.
    aud_utime next = {0, 0};
    if (conmon_client_get_next_timeout(client, &next) != AUD_SUCCESS)
        return;
    const int64_t ms = CDanteWake::MsUntilWall(next);
    if (ms >= 0 && ms < *waitMs)
        *waitMs = ms;
}
} // namespace

struct DanteClientCallbacks
{
    static CDanteClient *Owner(conmon_client *client)
    {
        return static_cast<CDanteClient *>(conmon_client_get_user_data(client));
    }
    // Connect and subscribe responses: the awaited request has its answer.
    static void Response(conmon_client *client, conmon_client_request_id id, aud_error result)
    {
        CDanteClient *self = Owner(client);
        // Compared with the one id now awaited: WaitForResponse sets m_pendingRequest to 0 when it
        // gives up, so a late answer does not pass for that of a newer request.
        if (self && self->m_pendingRequest == reinterpret_cast<uintptr_t>(id)) {
            self->m_pendingRequest = 0;
            self->m_responseResult = int(result);
        }
    }
    static void SocketsChanged(conmon_client *client)
    {
        if (CDanteClient *self = Owner(client))
            self->m_socketsChanged = true;
    }
    static void SubscriptionsChanged(conmon_client *, unsigned, const conmon_subscription *const *) {}
};

CDanteClient::~CDanteClient()
{
    // Works whatever the switch says. The join keeps the members alive until the thread has
    // finished with them.
    m_stop = true;
    m_wake.Wake();
    if (m_thread.joinable())
        m_thread.join();
}

void CDanteClient::AddSubscribe(const std::string &deviceName, int flag)
{
    if (!IsDanteSwitchOn())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mxQueue);
        StSubscribe entry;
        entry.deviceName = deviceName;
        entry.flag = flag;
        m_queue.push_back(entry);
    }
    m_wake.Wake();
}

size_t CDanteClient::QueueSize() const
{
    std::lock_guard<std::mutex> lock(m_mxQueue);
    return m_queue.size();
}

int CDanteClient::Start()
{
    if (!IsDanteSwitchOn() || !m_life.Restart(m_stop))
        return 0;
    // A thread that ended by itself is still joinable, and assigning a new std::thread over a
    // joinable one calls std::terminate.
    if (m_thread.joinable())
        m_thread.join();
    // Set here as well as in ThreadMain, so that IsRunning is true before the new thread has got
    // that far.
    m_running = true;
    m_thread = std::thread([this] {
        // ThreadMain runs again for as long as Finish returns false; Finish is told whether the
        // run ended with a failure (nonzero).
        while (!m_life.Finish(m_stop, ThreadMain() != 0)) {
        }
    });
    return 0;
}

void CDanteClient::RequestStop()
{
    if (!IsDanteSwitchOn())
        return;
    m_stop = true;
    m_wake.Wake();
}

void CDanteClient::Stop()
{
    m_stop = true;
    m_wake.Wake();
    if (m_thread.joinable())
        m_thread.join();
}

bool CDanteClient::WaitForResponse(conmon_client *client)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kResponseWaitMs);
    // Response clears m_pendingRequest inside the process call, which ends the loop. A failed
    // result counts as answered too; the caller finds it in m_responseResult.
    while (!m_stop && m_pendingRequest && std::chrono::steady_clock::now() < deadline) {
        aud_socket_set sockets;
        aud_socket_set_zero(&sockets);
        conmon_client_get_sockets(client, &sockets);
        int64_t waitMs = CDanteWake::MsUntil(deadline);
        LowerToNextTimeout(client, &waitMs);
        m_wake.Wait(&sockets, waitMs);
        conmon_client_process(client);
    }
    if (!m_pendingRequest)
        return true;
    // Given up: free the request's slot, so lost answers cannot use up the
    // client's requests.
    conmon_client_cancel_request(client, reinterpret_cast<conmon_client_request_id>(m_pendingRequest));
    m_pendingRequest = 0;
    return false;
}

void CDanteClient::LowerToQueueDue(int64_t *waitMs) const
{
    // With the switch off the queue is left as it is (see ProcessQueue).
    if (!IsDanteSwitchOn())
        return;
    std::lock_guard<std::mutex> lock(m_mxQueue);
    for (const StSubscribe &entry : m_queue) {
        const int64_t ms = CDanteWake::MsUntil(entry.notBefore);
        if (ms < *waitMs)
            *waitMs = ms;
    }
}

bool CDanteClient::ProcessQueue(conmon_client *client)
{
    if (!IsDanteSwitchOn())
        return true;
    StSubscribe entry;
    {
        std::lock_guard<std::mutex> lock(m_mxQueue);
        const auto now = std::chrono::steady_clock::now();
        auto it = m_queue.begin();
        // Names resting after a failure are passed over, so one silent device does not hold up
        // those behind it. A new entry has a default notBefore, which is already past.
        while (it != m_queue.end() && it->notBefore > now)
            ++it;
        if (it == m_queue.end())
            return true;
        entry = *it;
        // Taken out before the send, so the lock is free during the wait of up to kResponseWaitMs
        // and AddSubscribe is not held up.
        m_queue.erase(it);
    }
    if (entry.flag != 0)
        return true;
    conmon_client_request_id id = nullptr;
    // Reset before the send, so the result of an earlier request cannot be read as this one's.
    m_responseResult = 0;
    const aud_error e = conmon_client_subscribe(client, DanteClientCallbacks::Response, &id,
                                                CONMON_CHANNEL_TYPE_KEEPALIVE, entry.deviceName.c_str());
    bool done = false;
    if (e == AUD_SUCCESS) {
        m_pendingRequest = reinterpret_cast<uintptr_t>(id);
        done = WaitForResponse(client) && m_responseResult == AUD_SUCCESS;
    }
    // A lost or failed subscription is tried again later, a few times.
    if (!done && !m_stop && ++entry.attempts < kMaxAttempts) {
        // The attempt count travels with the entry. Failures one to four put the name back with a
        // 5000 ms rest; the fifth brings attempts to kMaxAttempts and the name is dropped.
        entry.notBefore = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRetryPauseMs);
        std::lock_guard<std::mutex> lock(m_mxQueue);
        m_queue.push_back(entry);
    }
    return true;
}

int CDanteClient::ThreadMain()
{
    m_running = true;
    int result = -1;
    aud_env *env = nullptr;
    conmon_client *client = nullptr;
    // Makes the first round of the loop fetch the socket set; a request left over from an earlier
    // run is forgotten with it.
    m_socketsChanged = true;
    m_pendingRequest = 0;

    aud_error e = aud_env_open(&env);
    if (e == AUD_SUCCESS) {
        conmon_client_config *config = conmon_client_config_create(kClientName);
        if (!config) {
            e = AUD_ERR_NOMEMORY;
        } else {
            e = conmon_client_config_set_port(config, m_serverPort.load());
            if (e == AUD_SUCCESS) {
                LockDanteLibrary();
                e = conmon_client_new_config(env, config, &client);
                UnlockDanteLibrary();
            }
            conmon_client_config_release(config);
        }
    }
    if (e == AUD_SUCCESS) {
        // The callbacks find their object through this pointer, so it is set before the connect
        // can bring a response.
        conmon_client_set_user_data(client, this);
        conmon_client_set_sockets_changed_callback(client, DanteClientCallbacks::SocketsChanged);
        conmon_client_set_subscriptions_changed_callback(client, DanteClientCallbacks::SubscriptionsChanged);
        conmon_client_request_id id = nullptr;
        e = conmon_client_connect(client, DanteClientCallbacks::Response, &id);
        if (e == AUD_SUCCESS) {
            m_pendingRequest = reinterpret_cast<uintptr_t>(id);
            // The result is not needed here: the client's state, read below, decides whether the
            // session starts.
            WaitForResponse(client);
        }
    }
    if (e == AUD_SUCCESS && conmon_client_get_state(client) == CONMON_CLIENT_CONNECTED) {
        aud_socket_set sockets;
        aud_socket_set_zero(&sockets);
        // From here on 0 means the session ended by a stop; a failed wait or failed processing
        // turns it back to -1.
        result = 0;
        while (!m_stop) {
            aud_utime next = {0, 0};
            conmon_client_get_next_timeout(client, &next);
            // A zero time is taken as no deadline. With one set, the client is processed even when
            // no socket is ready, so that its timed work gets done.
            const bool hasNext = next.tv_sec != 0 || next.tv_usec != 0;
            if (m_socketsChanged) {
                aud_socket_set_zero(&sockets);
                conmon_client_get_sockets(client, &sockets);
                m_socketsChanged = false;
            }
            // Asleep until a socket is readable, the client's deadline or
            // a queued name is due, or a new name or a stop wakes it.
            int64_t waitMs = CDanteWake::kMaxWaitMs;
            LowerToNextTimeout(client, &waitMs);
            LowerToQueueDue(&waitMs);
            aud_socket_set ready;
            aud_socket_set_zero(&ready);
            const aud_error w = m_wake.Wait(&sockets, waitMs, &ready);
            if (w != AUD_SUCCESS && w != AUD_ERR_TIMEDOUT) {
                if (w == AUD_ERR_INTERRUPTED)
                    continue;
                result = -1;
                break;
            }
            if (m_stop)
                break;
            if (ready.count > 0 || hasNext) {
                if (conmon_client_process_sockets(client, &ready, nullptr) != AUD_SUCCESS) {
                    result = -1;
                    break;
                }
            }
            // Sends at most one name per round, so sockets, deadlines and the stop flag are looked
            // at again between two names.
            ProcessQueue(client);
        }
    }

    // Reached on failures as well, so each is released only if it was made, the client before the
    // environment it lives in.
    if (client)
        conmon_client_free(client);
    if (env)
        aud_env_close(env);
    m_running = false;
    return result;
}
