#ifndef DANTE_ROUTING_H
#define DANTE_ROUTING_H

// The routing part of the Dante access: flow counts and latency of a device
// over the routing protocol. Until that part is built this class only keeps
// the shape the access object needs: no thread, and every reading answers
// -1 (not available), so the device information store shows the values as
// unknown.

#include <string>

class CDanteAudinateListener;
class CDanteHost;

class CDanteRouting
{
public:
    // host: the browse list and the Dante switch; listener: where fresh
    // readings go as Dante events (one per device interface).
    explicit CDanteRouting(CDanteHost *host = nullptr, CDanteAudinateListener *listener = nullptr)
        : m_host(host), m_listener(listener)
    {
    }

    int Start() { return 0; }
    void RequestStop() {}
    void Stop() {}
    bool IsRunning() const { return false; }
    // Forgets the device being read and opens the routing session again.
    void Reinit() {}

    int GetInputFlow(const std::string &deviceName, int values[4]);
    int GetOutputFlow(const std::string &deviceName, int values[4]);
    int GetLatency(const std::string &deviceName, int *value);
    // A change message of the device: re-read its flows (0 receive, 1
    // transmit) or its latency (2) later.
    void ScheduleRequery(const std::string &, int) {}

private:
    CDanteHost *m_host;
    CDanteAudinateListener *m_listener;
};

#endif // DANTE_ROUTING_H
