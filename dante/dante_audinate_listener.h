#ifndef DANTE_AUDINATE_LISTENER_H
#define DANTE_AUDINATE_LISTENER_H

// The Dante monitoring listener: one thread with the ConMon client
// "TZN_DanteListener", registered for the status, broadcast and local
// channels. Each Audinate status message is matched to its device through the
// browse list; it either answers the status query in progress (handed to the
// query part, tagged with the query's serial) or becomes a Dante event.

#include "dante_control_client.h"
#include "dante_event.h"
#include "dante_wake.h"
#include "dante_worker_life.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

struct conmon_client;

class CDanteAudinateListener
{
public:
    CDanteAudinateListener(CDanteHost *host, CDanteControlClient *query, CDanteEventSink *sink);
    ~CDanteAudinateListener();
    CDanteAudinateListener(const CDanteAudinateListener &) = delete;
    CDanteAudinateListener &operator=(const CDanteAudinateListener &) = delete;

    // Starts the thread unless it runs (a thread still winding down after a
    // stop runs on); a thread that ended is joined first.
    int Start();
    void RequestStop();
    void Stop();
    bool IsRunning() const;
    void ResetStopFlag();
    // True once the client has registered for the status messages.
    bool IsRegistered() const { return m_registered.load(); }

    // Raises a Dante event: codes 1-8 once per interface (index 0 and 1,
    // with that interface's MAC from the browse list, zero when none), the
    // safe-mode event once with a zero MAC and the device name.
    void PostDanteEvent(const std::string &deviceName, const StDanteEvent &event);

    // Hands one Audinate body from deviceName to the handler of its type;
    // 1 when it answered the query in progress, else 0.
    int DispatchDanteStatusMessage(const uint8_t *body, const std::string &deviceName, size_t length);

    // The listener's work on one received status message; public for the
    // library's callback.
    void OnMonitoringMessage(const uint8_t *sourceId, const uint8_t *vendor, const uint8_t *body, size_t length);
    void OnConnected(conmon_client *client, int result);

private:
    bool Enabled() const;
    // One run of the thread: -1 when the client could not be opened.
    int ThreadMain();
    int OpenClient();
    void CloseClient();
    void RegisterMessages(conmon_client *client);

    int OnInterfaceStatusMessage(const uint8_t *body, const std::string &name, size_t len);
    int OnSrateStatusMessage(const uint8_t *body, const std::string &name, size_t len, int kind, int32_t code);
    int OnIfstatsStatusMessage(const uint8_t *body, const std::string &name, size_t len);
    int OnClockingStatusMessage(const uint8_t *body, const std::string &name, size_t len);
    int OnManfVersionsStatusMessage(const uint8_t *body, const std::string &name, size_t len);
    int OnSratePullupStatusMessage(const uint8_t *body, const std::string &name, size_t len);
    int OnVersionsStatusMessage(const uint8_t *body, const std::string &name, size_t len);
    // Queues an answer for the running query when it matches; true when it
    // answered.
    bool Answer(StDanteStatusResponse response, const std::string &name, int kind);

    CDanteHost *m_host;
    CDanteControlClient *m_query;
    CDanteEventSink *m_sink;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_registered{false};
    CDanteWorkerLife m_life;
    // Ends the thread's wait for a stop.
    CDanteWake m_wake;
    // Thread-owned while it runs.
    struct aud_env *m_env = nullptr;
    conmon_client *m_client = nullptr;
};

#endif // DANTE_AUDINATE_LISTENER_H
