/*
 * Turns decoded switch notifications and traps into fixed event records and passes them between
 * threads through a bounded queue. A message enters at PostNotification, is converted by kind and
 * subtype (traps further by trap id and a table lookup), and is appended by SetEventData, which
 * other producers can also call directly. GetEventData takes records from the other end. One mutex
 * guards the list, the overflow flag and the wake pointer, while the count and the drop total are
 * atomics, readable without it. A message that matches no rule still yields a record, with event
 * code 0.
 */
#include "event_queue.h"

#include "event_code_table.h"
#include "thread_wake.h"
#include "tzn_result.h"
#include "tzn_standard_c_lib.h"

#include <cstring>

namespace {

// Event codes of the switch notifications.
constexpr int32_t kEventFanStopped = 1;
constexpr int32_t kEventLoopDetected = 2;
constexpr int32_t kEventBackupRoute = 19;
constexpr int32_t kEventMasterRoute = 20;
constexpr int32_t kEventLinkUp = 21;
constexpr int32_t kEventLinkDown = 22;
constexpr int32_t kEventSupplyIdle = 18;
constexpr int32_t kEventSupplyState1 = 16;
constexpr int32_t kEventSupplyState2 = 17;
constexpr int32_t kEventPortLoad0 = 49; // port load trap, states 0, 1, 2
constexpr int32_t kEventPortLoad1 = 47;
constexpr int32_t kEventPortLoad2 = 48;
constexpr int32_t kEventQueueLoad0 = 52; // transmit queue load trap, states 0, 1, 2
constexpr int32_t kEventQueueLoad1 = 50;
constexpr int32_t kEventQueueLoad2 = 51;
constexpr int32_t kEventTrap0102 = 62;
constexpr int32_t kEventDuplicateMaster0 = 67;
constexpr int32_t kEventDuplicateMaster1 = 68;
constexpr int32_t kEventDanteSafeMode = 0x10000009;
// Speed code a link-up event carries when the switch sends an unknown one.
constexpr int32_t kSpeedUnknown = 11;

constexpr uint16_t kTrapGeneral = 0x0101;
constexpr uint16_t kTrap0102 = 0x0102;
constexpr uint16_t kTrapPortLoad = 0x0201;
constexpr uint16_t kTrapQueueLoad = 0x0501;
constexpr uint16_t kTrapDuplicateMaster = 0x0C01;

// Passes known speed codes through and folds the rest into 11: 10 stays 10, while 1, 12 and 17
// become 11.
int32_t LinkSpeedArgument(int32_t speed)
{
    if (speed == 0 || (speed >= 2 && speed <= 10) || (speed >= 13 && speed <= 16))
        return speed;
    return kSpeedUnknown;
}

// Two state ranges map by offset, the rest one by one: state 2 gives 4 + 2 = 6, state 19 gives 63
// + 1 = 64. States without a code, such as 14 to 17, give 0.
int32_t PortSupplyCode(int32_t state)
{
    if (state >= 0 && state <= 4)
        return 4 + state; // supply started for a class 0 to 4 device
    if (state >= 18 && state <= 21)
        return 63 + (state - 18);
    switch (state) {
    case 5: return 3;
    case 6: return 11;
    case 7: return 10;
    case 8: return 12;
    case 9: return 13;
    case 10: return 14;
    case 11: return 15;
    case 12: return 9;
    case 13: return 53;
    default: return 0;
    }
}

// The codes are passed in state order, which is not their numeric order: port load states 0, 1, 2
// give 49, 47, 48.
int32_t ThreeStateCode(int32_t state, int32_t code0, int32_t code1, int32_t code2)
{
    switch (state) {
    case 0: return code0;
    case 1: return code1;
    case 2: return code2;
    default: return 0;
    }
}

// Expects a record already zeroed and holding the sender's MAC. A branch writes only what its trap
// carries, so an unknown trap id leaves event code 0.
void ConvertTrap(const StKaldoTrap &trap, StEventData &event)
{
    switch (trap.trapId) {
    case kTrapGeneral: {
        int32_t code = 0;
        int32_t value = trap.fields[2];
        // The result can be ignored, because a miss sets code to 0, which is the mark for an
        // unrecognised event.
        LookupTrapCode(trap, &code, &value);
        event.eventCode = code;
        event.argument3 = trap.fields[2];
        break;
    }
    case kTrap0102:
        event.eventCode = trap.fields[1] == 0 ? kEventTrap0102 : 0;
        break;
    case kTrapPortLoad:
        event.port = trap.fields[0];
        event.eventCode = ThreeStateCode(trap.fields[1], kEventPortLoad0, kEventPortLoad1, kEventPortLoad2);
        break;
    case kTrapQueueLoad:
        event.port = trap.fields[0];
        event.argument2 = trap.fields[1];
        event.eventCode = ThreeStateCode(trap.fields[2], kEventQueueLoad0, kEventQueueLoad1, kEventQueueLoad2);
        break;
    case kTrapDuplicateMaster:
        // A nonzero second field leaves the event without code, port or peer MAC. An unknown third
        // field loses only the code; port and peer MAC are still filled in.
        if (trap.fields[1] != 0)
            break;
        if (trap.fields[2] == 0)
            event.eventCode = kEventDuplicateMaster0;
        else if (trap.fields[2] == 1)
            event.eventCode = kEventDuplicateMaster1;
        event.port = trap.fields[3];
        std::memcpy(event.peerMac, trap.mac, sizeof event.peerMac);
        break;
    default:
        break;
    }
}

bool IsZeroMac(const uint8_t *mac)
{
    for (size_t i = 0; i < 6; ++i)
        if (mac[i] != 0)
            return false;
    return true;
}

} // namespace

int LookupTrapCode(const StKaldoTrap &trap, int32_t *code, int32_t *value)
{
    if (!code || !value)
        return TZN_RET_INVALID_ARGUMENT;
    for (const StTrapTableRow &row : g_trapTable) {
        if (row.m_trapNumber == trap.fields[0] && row.m_level == trap.fields[1]) {
            *code = row.m_eventCode;
            *value = trap.fields[2];
            return 0;
        }
    }
    *code = 0;
    // Unlike *code, *value keeps what the caller put there when no row matches.
    return -1;
}

int ConvertNotificationToEvent(const StKaldoMessage &message, StEventData *event)
{
    if (!event)
        return TZN_RET_INVALID_ARGUMENT;
    // Clearing comes first because the branches below set only some fields; the others must read
    // as 0.
    std::memset(event, 0, sizeof *event);
    std::memcpy(event->deviceMac, message.source, sizeof event->deviceMac);
    const StKaldoNotifyBody &n = message.body.notify;
    if (message.kind == 0) {
        switch (message.subtype) {
        case 20:
            event->eventCode = kEventLinkUp;
            event->port = n.first;
            event->argument1 = LinkSpeedArgument(n.second);
            break;
        case 21:
            event->eventCode = kEventLinkDown;
            event->port = n.first;
            break;
        case 22:
            event->eventCode = kEventFanStopped;
            break;
        case 23:
            event->eventCode = kEventLoopDetected;
            event->port = n.first;
            break;
        default:
            break;
        }
    } else if (message.kind == 1) {
        switch (message.subtype) {
        case 24:
            event->eventCode = n.second == 3 ? kEventBackupRoute : (n.second == 1 ? kEventMasterRoute : 0);
            event->port = n.first;
            break;
        case 25:
            event->eventCode = PortSupplyCode(n.second);
            event->port = n.first;
            break;
        case 26:
            event->eventCode = ThreeStateCode(n.first, kEventSupplyIdle, kEventSupplyState1, kEventSupplyState2);
            break;
        default:
            break;
        }
    } else if (message.kind == 4 && message.subtype == 0) {
        // Other kinds, and kind 4 with another subtype, end with just the sender's MAC filled in.
        ConvertTrap(message.body.trap, *event);
    }
    return 0;
}

// A capacity of 0 becomes 1; otherwise every record would be dropped as soon as it was appended.
CEventQueue::CEventQueue(size_t capacity)
    : m_capacity(capacity > 0 ? capacity : 1)
{
}

int CEventQueue::SetEventData(const StEventData *record)
{
    if (!record)
        return TZN_RET_INVALID_ARGUMENT;
    if (IsZeroMac(record->deviceMac) && record->eventCode != kEventDanteSafeMode)
        return 0;
    bool runStarted = false;
    {
        std::lock_guard<std::mutex> lock(m_mxQueue);
        m_queue.push_back(*record);
        // One removal is enough, as each call adds one record: at capacity 3 a fourth record makes
        // the size 4 and the oldest goes.
        if (m_queue.size() > m_capacity) {
            m_queue.pop_front();
            m_dropped.fetch_add(1);
            // Read before the flag is set, so it is true only for the first drop of a run.
            runStarted = !m_overflowing;
            m_overflowing = true;
        }
        // Stored before the wake, so that the woken thread's HasData() can already see the record.
        m_count.store(m_queue.size());
        // Under the queue lock, so that the wake cannot be replaced and
        // destroyed meanwhile; its waiter never takes this lock.
        if (m_arrivalWake)
            m_arrivalWake->Notify();
    }
    // Logged outside the queue lock: no other lock is taken while it is held.
    if (runStarted)
        OutputDebugLog(QStringLiteral("CEventQueue::SetEventData:L%1:event queue full (%2 records), "
                                      "dropping the oldest until it is drained")
                           .arg(__LINE__)
                           .arg(m_capacity));
    return 0;
}

int CEventQueue::GetEventData(StEventData *record)
{
    if (!record)
        return TZN_RET_INVALID_ARGUMENT;
    std::lock_guard<std::mutex> lock(m_mxQueue);
    if (m_queue.empty())
        return TZN_RET_EVENT_NONE;
    *record = m_queue.front();
    m_queue.pop_front();
    m_count.store(m_queue.size());
    // Taking even one record ends the run of drops, so the next overflow is logged again.
    m_overflowing = false;
    return TZN_RET_EVENT_TAKEN;
}

void CEventQueue::PostNotification(const StKaldoMessage &message)
{
    StEventData event;
    ConvertNotificationToEvent(message, &event);
    SetEventData(&event);
}

void CEventQueue::SetArrivalWake(CThreadWake *wake)
{
    // Once this lock is obtained, no producer is still notifying the previous wake, so its owner
    // may destroy it after the call returns.
    std::lock_guard<std::mutex> lock(m_mxQueue);
    m_arrivalWake = wake;
}

size_t CEventQueue::Size() const
{
    std::lock_guard<std::mutex> lock(m_mxQueue);
    return m_queue.size();
}
