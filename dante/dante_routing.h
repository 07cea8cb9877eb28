#ifndef DANTE_ROUTING_H
#define DANTE_ROUTING_H

// The routing part of the Dante access: flow counts and latency of a device
// over the routing protocol. Until that part is built this class only keeps
// the shape the access object needs: no thread, and every reading answers
// -1 (not available), so the device information store shows the values as
// unknown.

#include <string>

class CDanteRouting
{
public:
    int Start() { return 0; }
    void RequestStop() {}
    void Stop() {}
    bool IsRunning() const { return false; }
    // Forgets the device being read and opens the routing session again.
    void Reinit() {}

    int GetInputFlow(const std::string &deviceName, int values[4]);
    int GetOutputFlow(const std::string &deviceName, int values[4]);
    int GetLatency(const std::string &deviceName, int *value);
};

#endif // DANTE_ROUTING_H
