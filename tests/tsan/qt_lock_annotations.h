// Force-included into every file of the ThreadSanitizer build (TZN_TSAN) and
// nowhere else.
//
// Qt 5's QMutex locks and unlocks inside libQt5Core, which is not
// instrumented: the race detector never sees the lock hand over from one
// thread to the next and reports a race on every field a QMutex guards
// correctly. Here our QMutex and QMutexLocker become thin wrappers that tell
// the detector each lock and unlock; the locking itself stays Qt's.
//
// qmutex.h is read first, under the real names, so Qt's declarations (and
// libQt5Core's symbols) are untouched. Only qmutex.h is read here: Qt's
// other headers define the keywords "slots" and "signals", which plain C++
// files of ours use as names. Of Qt's other headers only qwaitcondition.h
// takes a QMutex in a call of libQt5Core (qfutureinterface.h returns one,
// which links unchanged); nothing of ours waits on a QWaitCondition, and one
// included after this header would not link in this build until it gets a
// wrapper here too.
#ifndef TZN_QT_LOCK_ANNOTATIONS_H
#define TZN_QT_LOCK_ANNOTATIONS_H

#ifdef __cplusplus

#include <QtCore/qmutex.h>

#include <sanitizer/tsan_interface.h>

#include <chrono>
#include <climits>

class TznAnnotatedMutex : public QMutex
{
public:
    TznAnnotatedMutex() { __tsan_mutex_create(this, 0); }
    explicit TznAnnotatedMutex(RecursionMode mode) : QMutex(mode) { __tsan_mutex_create(this, 0); }
    ~TznAnnotatedMutex() { __tsan_mutex_destroy(this, 0); }
    TznAnnotatedMutex(const TznAnnotatedMutex &) = delete;
    TznAnnotatedMutex &operator=(const TznAnnotatedMutex &) = delete;

    void lock()
    {
        __tsan_mutex_pre_lock(this, 0);
        QMutex::lock();
        __tsan_mutex_post_lock(this, 0, 0);
    }
    bool tryLock(int timeout = 0)
    {
        __tsan_mutex_pre_lock(this, __tsan_mutex_try_lock);
        const bool locked = QMutex::tryLock(timeout);
        __tsan_mutex_post_lock(this, locked ? __tsan_mutex_try_lock
                                            : __tsan_mutex_try_lock | __tsan_mutex_try_lock_failed, 0);
        return locked;
    }
    bool try_lock() { return tryLock(0); }
    template <class Rep, class Period>
    bool try_lock_for(std::chrono::duration<Rep, Period> duration)
    {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
        return tryLock(ms <= 0 ? 0 : ms > INT_MAX ? INT_MAX : int(ms));
    }
    template <class Clock, class Duration>
    bool try_lock_until(std::chrono::time_point<Clock, Duration> point)
    {
        return try_lock_for(point - Clock::now());
    }
    void unlock()
    {
        __tsan_mutex_pre_unlock(this, 0);
        QMutex::unlock();
        __tsan_mutex_post_unlock(this, 0);
    }
};

class TznAnnotatedMutexLocker
{
public:
    explicit TznAnnotatedMutexLocker(TznAnnotatedMutex *mutex) : m_mutex(mutex)
    {
        if (m_mutex) {
            m_mutex->lock();
            m_locked = true;
        }
    }
    ~TznAnnotatedMutexLocker() { unlock(); }
    TznAnnotatedMutexLocker(const TznAnnotatedMutexLocker &) = delete;
    TznAnnotatedMutexLocker &operator=(const TznAnnotatedMutexLocker &) = delete;

    void unlock()
    {
        if (m_locked) {
            m_locked = false;
            m_mutex->unlock();
        }
    }
    void relock()
    {
        if (m_mutex && !m_locked) {
            m_mutex->lock();
            m_locked = true;
        }
    }
    TznAnnotatedMutex *mutex() const { return m_mutex; }

private:
    TznAnnotatedMutex *m_mutex;
    bool m_locked = false;
};

#define QMutex TznAnnotatedMutex
#define QMutexLocker TznAnnotatedMutexLocker

#endif // __cplusplus
#endif // TZN_QT_LOCK_ANNOTATIONS_H
