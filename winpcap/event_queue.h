#ifndef EVENT_QUEUE_H
#define EVENT_QUEUE_H

// The record of the controller's event queue (StEventData) and the entry
// point through which the transport's receive thread hands the switches'
// notifications and traps to that queue (CEventQueueEntry).

#include "kaldo_codec.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>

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
class CThreadWake;

class CEventQueueEntry
{
public:
    virtual ~CEventQueueEntry() = default;
    virtual void PostNotification(const StKaldoMessage &message) = 0;
};

// Looks the general trap (trap id 0x0101: trap number, level, value) up in
// the trap table: the first row with the trap's (trap number, level) gives
// *code and *value gets the trap's value, result 0; not found: *code 0,
// result -1. 2 for an absent argument.
int LookupTrapCode(const StKaldoTrap &trap, int32_t *code, int32_t *value);

// Fills *event (zeroed first) from a decoded notification or trap: the
// sender's MAC, the event code (0 when nothing is recognised) and the fields
// the message carries. 2 for an absent event; else 0.
int ConvertNotificationToEvent(const StKaldoMessage &message, StEventData *event);

// The controller's event queue: oldest first, one lock held only to append or
// to take one record. Producers are the transport's receive thread (through
// PostNotification) and the Dante services; the network monitor thread drains
// it. The queue keeps at most its capacity: when full, the oldest record
// goes, and one debug line reports each run of such drops.
class CEventQueue : public CEventQueueEntry
{
public:
    static constexpr size_t kDefaultCapacity = 10000;

    explicit CEventQueue(size_t capacity = kDefaultCapacity);
    CEventQueue(const CEventQueue &) = delete;
    CEventQueue &operator=(const CEventQueue &) = delete;

    // Queues a copy of *record and returns 0. A record whose device MAC is all
    // zero is dropped (still 0), unless it is the Dante safe-mode notice
    // (0x10000009). 2 for an absent record.
    int SetEventData(const StEventData *record);
    // Takes the oldest record: 0x50040000 taken, 0x50040001 queue empty, 2 for
    // an absent record.
    int GetEventData(StEventData *record);
    // Converts the message and queues the record, code 0 included.
    void PostNotification(const StKaldoMessage &message) override;

    size_t Size() const;
    size_t Capacity() const { return m_capacity; }
    // Records dropped at the capacity since the queue was made.
    long long Dropped() const { return m_dropped.load(); }
    // True while a record waits; reads no lock, so a waiting thread's
    // condition may use it.
    bool HasData() const { return m_count.load() > 0; }
    // Each queued record wakes wake (null: none), so that its thread takes
    // the record at once instead of polling the queue. The wake must stay
    // alive until it is replaced here.
    void SetArrivalWake(CThreadWake *wake);

private:
    const size_t m_capacity;
    mutable std::mutex m_mxQueue;
    std::list<StEventData> m_queue;
    bool m_overflowing = false; // within a run of drops; guarded by m_mxQueue
    CThreadWake *m_arrivalWake = nullptr; // guarded by m_mxQueue
    std::atomic<size_t> m_count{0};       // m_queue.size(), written under m_mxQueue
    std::atomic<long long> m_dropped{0};
};

#endif // EVENT_QUEUE_H
