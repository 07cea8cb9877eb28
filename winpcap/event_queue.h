#ifndef EVENT_QUEUE_H
#define EVENT_QUEUE_H

// The record of the controller's event queue (StEventData) and the entry
// point through which the transport's receive thread hands the switches'
// notifications and traps to that queue (CEventQueueEntry).

#include "kaldo_codec.h"

#include <cstddef>
#include <cstdint>

// One queued event. Producers start from a zeroed record; producers and
// consumers copy and clear it as one block of 200 bytes, and some Dante values
// are addressed by byte, so the layout is fixed (little-endian words).
struct StEventData {
    uint8_t deviceMac[6];     // the sender (PDU source); Dante: the interface's MAC
    uint8_t reserved1[2];
    int32_t eventCode;        // 0: no event recognised
    int32_t port;             // port number or first value of the notification
    int32_t argument1;        // link speed code of a link-up event
    int32_t argument2;        // transmit queue of a transmit-load trap
    int32_t argument3;        // value of a general trap
    uint8_t peerMac[6];       // MAC of a duplicate-master trap
    uint8_t reserved2[2];
    int32_t danteValues[7];   // Dante events
    int32_t interfaceIndex;   // Dante events: 0 primary, 1 secondary
    char deviceName[128];     // Dante events: zero-terminated device name
    uint8_t reserved3[4];
};
static_assert(sizeof(StEventData) == 200, "event records are 200 bytes");
static_assert(offsetof(StEventData, eventCode) == 8 && offsetof(StEventData, port) == 12
                  && offsetof(StEventData, argument1) == 16 && offsetof(StEventData, argument2) == 20
                  && offsetof(StEventData, argument3) == 24 && offsetof(StEventData, peerMac) == 28
                  && offsetof(StEventData, danteValues) == 36 && offsetof(StEventData, interfaceIndex) == 64
                  && offsetof(StEventData, deviceName) == 68,
              "event record layout is fixed");

// Receives every decoded switch notification (kind 0 subtypes 20-23, kind 1
// subtypes 24-26) and trap (kind 4 subtype 0), converts it into an
// StEventData and queues it. The controller implements it; the transport
// calls it on its receive thread while holding none of its locks.
class CEventQueueEntry
{
public:
    virtual ~CEventQueueEntry() = default;
    virtual void PostNotification(const StKaldoMessage &message) = 0;
};

#endif // EVENT_QUEUE_H
