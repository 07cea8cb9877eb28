#ifndef DANTE_CLIENT_H
#define DANTE_CLIENT_H

// The subscriber of the Dante access: a thread with a ConMon client of its
// own ("DanteClient") that subscribes, through the PC's local ConMon service,
// to the keepalive channel of each Dante device whose interfaces the browse
// part has just read. One subscription is sent at a time; the next name is
// taken once its response has come or its wait has run out.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "dante_wake.h"
#include "dante_worker_life.h"

struct conmon_client;

class CDanteClient
{
public:
    // How long a connect or subscribe response is waited for, how long a
    // failed or unanswered subscription rests before it is sent again, and
    // how many times one name is tried.
    static constexpr int kResponseWaitMs = 3000;
    static constexpr int kRetryPauseMs = 5000;
    static constexpr int kMaxAttempts = 5;

    CDanteClient() = default;
    ~CDanteClient();
    CDanteClient(const CDanteClient &) = delete;
    CDanteClient &operator=(const CDanteClient &) = delete;

    // Queues a device for a keepalive subscription (flag 0; any other flag
    // is dropped without a subscription).
    void AddSubscribe(const std::string &deviceName, int flag);
    // Starts the thread unless it runs; a thread that ended by itself is
    // joined first.
    int Start();
    void RequestStop();
    void Stop();
    void ResetStopFlag() { m_stop = false; }
    bool IsRunning() const { return m_running.load(); }
    // Names waiting to be subscribed.
    size_t QueueSize() const;
    // The local ConMon service's UDP port; 0 means the usual one.
    void SetServerPort(uint16_t port) { m_serverPort = port; }

private:
    struct StSubscribe
    {
        std::string deviceName;
        int flag = 0;
        int attempts = 0;
        std::chrono::steady_clock::time_point notBefore{};
    };

    int ThreadMain();
    // Sends one due subscription and waits (bounded) for its response.
    // false when the client failed.
    bool ProcessQueue(conmon_client *client);
    // Runs the client until the pending request is answered, the wait runs
    // out or the stop flag is set. true when answered.
    bool WaitForResponse(conmon_client *client);
    // Lowers *waitMs to the time until the first queued name is due; 0 when
    // one is due now.
    void LowerToQueueDue(int64_t *waitMs) const;

    friend struct DanteClientCallbacks;

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    CDanteWorkerLife m_life;
    // Ends the thread's wait for a stop or a queued name.
    CDanteWake m_wake;
    std::list<StSubscribe> m_queue;
    mutable std::mutex m_mxQueue;
    std::atomic<uint16_t> m_serverPort{0};

    // Written by the client's callbacks, which run on the subscriber thread
    // inside its process calls.
    uintptr_t m_pendingRequest = 0;
    int m_responseResult = 0;
    bool m_socketsChanged = true;
};

#endif // DANTE_CLIENT_H
