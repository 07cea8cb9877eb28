#ifndef DANTE_EVENT_H
#define DANTE_EVENT_H

// What the Dante parts tell the switch-management side: Dante events for the
// controller's event queue and changes of the Dante device list.

#include <cstdint>

enum EDanteEventCode : int32_t {
    DANTE_EVENT_RX_FLOWS = 0x10000001,
    DANTE_EVENT_TX_FLOWS = 0x10000002,
    DANTE_EVENT_SAMPLE_RATE = 0x10000003,
    DANTE_EVENT_ENCODING = 0x10000004,
    DANTE_EVENT_LATENCY = 0x10000005,
    DANTE_EVENT_INTERFACE = 0x10000006,
    DANTE_EVENT_CLOCKING = 0x10000007,
    DANTE_EVENT_PULL_UP = 0x10000008,
    DANTE_EVENT_SAFE_MODE = 0x10000009
};

// One Dante event as the controller's event queue takes it: the argument
// words 0-4 and the port of a Dante event are always 0, so only the rest is
// carried. values[k] is argument word 5 + k (StEventData::danteValues),
// interfaceIndex word 12, deviceName from word 13 on.
struct StDanteEvent {
    uint8_t mac[6] = {};
    int32_t code = 0;
    int32_t values[7] = {};
    int32_t interfaceIndex = 0;
    char deviceName[128] = {};
};

// Where the listener's events go; the access object hands them to
// CNetworkController::SetEventData, whose queue keeps a record with an
// all-zero MAC only for DANTE_EVENT_SAFE_MODE.
class CDanteEventSink
{
public:
    virtual ~CDanteEventSink() = default;
    virtual void PostDanteEventRecord(const StDanteEvent &event) = 0;
    // The Dante device list changed: the clock status should be read again.
    virtual void DanteDeviceListChanged() {}
};

#endif // DANTE_EVENT_H
