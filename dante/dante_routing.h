#ifndef DANTE_ROUTING_H
#define DANTE_ROUTING_H

// The routing part of the Dante access: a device's flow counts and latency
// read over the routing protocol (a routing device set and one routing
// device at a time), and a thread that reads a device again after a change
// message from it and turns the fresh values into Dante events.
//
// Queries come from the device information store's threads and from this
// part's own thread; the routing lock serialises them, and every wait inside
// a query is bounded (2 s) and ends at once when a stop is asked for.

#include "thread_wake.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dante_worker_life.h"

class CDanteAudinateListener;
class CDanteHost;
struct StDanteRoutingContext;

// One re-read waiting for its time: kind 0 receive flows, 1 transmit flows,
// 2 latency.
struct StDanteRequeryEntry {
    std::string deviceName;
    int kind = 0;
    std::chrono::steady_clock::time_point due;
};

// The six values one routing query gives (see CDanteRouting::Query).
struct StDanteRoutingCounts {
    int32_t values[6] = {};
};

class CDanteRouting
{
public:
    enum EQueryKind { eRxFlows = 0, eTxFlows = 1, eLatency = 2 };

    // host: the browse list and the Dante switch; listener: where fresh
    // readings go as Dante events (one per device interface).
    explicit CDanteRouting(CDanteHost *host = nullptr, CDanteAudinateListener *listener = nullptr);
    ~CDanteRouting();
    CDanteRouting(const CDanteRouting &) = delete;
    CDanteRouting &operator=(const CDanteRouting &) = delete;

    // Starts the re-read thread when it is not running (one still winding
    // down after a stop runs on). 0.
    int Start();
    // Asks the thread and any query in progress to stop, without waiting.
    void RequestStop();
    // Stops and joins the thread, then closes the routing session: later
    // queries give -1 until Reinit.
    void Stop();
    bool IsRunning() const;
    // Forgets the device being read and opens the routing session again.
    void Reinit();

    // 0 and {maximum flows, flows, multicast, unicast} of the device's
    // receive flows; -1 when they cannot be read.
    int GetInputFlow(const std::string &deviceName, int values[4]);
    // 0 and {maximum flows, flows, unicast, multicast} of its transmit flows.
    int GetOutputFlow(const std::string &deviceName, int values[4]);
    // 0 and the receive latency in µs; 0 ("unknown") for a device without
    // receive channels. The latency event carries the same value.
    int GetLatency(const std::string &deviceName, int *value);
    // A change message of the device: re-read its flows 3 s later (a second
    // message in between adds nothing) or its latency at once.
    void ScheduleRequery(const std::string &deviceName, int kind);

    // The IPv4 addresses (network order) DNS-SD resolved for the device,
    // opening it when it is not the open one (bounded like a query). 0 and
    // at least one address, or -1.
    int GetDeviceAddresses(const std::string &deviceName, std::vector<uint32_t> *addresses);

    // Whether a routing device is open now (for the tests).
    bool HasOpenDevice();

    // Library callbacks; public for the C trampolines only.
    void OnDeviceChanged(uint32_t changes);
    void OnRequestDone(void *request);

private:
    bool Enabled() const;
    int Open();
    void Close();
    void CloseDevice();
    void StopAndClose();
    int Query(int kind, const std::string &deviceName, StDanteRoutingCounts *counts);
    int OpenDevice(const std::string &deviceName);
    int QueryDevice();
    int WaitForDevice();
    int RunQuery(int kind, StDanteRoutingCounts *counts);
    int GetFlow(int kind, const std::string &deviceName, int values[4]);
    int ReadFlows(bool rx, StDanteRoutingCounts *counts);
    void ThreadMain();
    void NotifyChange(int kind, const std::string &deviceName);

    CDanteHost *m_host;
    CDanteAudinateListener *m_listener;

    std::thread m_thread;
    std::string m_deviceName;
    std::mutex m_routingLock;
    StDanteRoutingContext *m_context = nullptr;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    CDanteWorkerLife m_life;
    std::list<StDanteRequeryEntry> m_requeries;
    std::mutex m_requeryLock;
    // The thread sleeps until the next re-read is due; a stop or a new
    // re-read wakes it.
    CThreadWake m_wake;
};

#endif // DANTE_ROUTING_H
