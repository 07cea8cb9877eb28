#ifndef RACE_DETECTOR_HANDOVER_H
#define RACE_DETECTOR_HANDOVER_H

// An ordering between two threads that is real but made inside an
// uninstrumented library (QtCore's event queue and semaphore under a
// blocking queued signal), told to the race detector. Outside its build
// these are empty.
//
// The sending thread calls TznHandoverRelease(key) before the signal and
// TznHandoverAcquire(key) after it returns; the slot holds a
// TznHandoverScope on the same key for its whole body, so that what the
// sender wrote before the signal is ordered before the slot, and what the
// slot wrote before the sender goes on.

#include <QEvent>
#include <QObject>

#if defined(__SANITIZE_THREAD__)
#define TZN_RACE_DETECTOR 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TZN_RACE_DETECTOR 1
#endif
#endif

#ifdef TZN_RACE_DETECTOR
#include <sanitizer/tsan_interface.h>
inline void TznHandoverRelease(const void *key) { __tsan_release(const_cast<void *>(key)); }
inline void TznHandoverAcquire(const void *key) { __tsan_acquire(const_cast<void *>(key)); }
#else
inline void TznHandoverRelease(const void *) {}
inline void TznHandoverAcquire(const void *) {}
#endif

// A blocking queued signal reaches its receiver as a meta-call event, and
// moc's dispatch reads the sender's array of argument pointers, which lies on
// the sender's stack in memory its earlier frames wrote, before the slot's
// scope begins. A receiver's event() calls this for every event, so that the
// sender's release is acquired before that read (the scope's own acquire is
// then a repeat).
inline void TznHandoverAcquireBeforeMetaCall(const QObject *receiver, const QEvent *event)
{
    if (event->type() == QEvent::MetaCall)
        TznHandoverAcquire(receiver);
}

class TznHandoverScope
{
public:
    explicit TznHandoverScope(const void *key) : m_key(key) { TznHandoverAcquire(m_key); }
    ~TznHandoverScope() { TznHandoverRelease(m_key); }
    TznHandoverScope(const TznHandoverScope &) = delete;
    TznHandoverScope &operator=(const TznHandoverScope &) = delete;

private:
    const void *m_key;
};

#endif
