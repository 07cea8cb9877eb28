// Linked into every test program of the ThreadSanitizer build (TZN_TSAN).
//
// Qt 5 starts a QThread detached and learns of its end under QThread's own
// futex-based mutex inside libQt5Core, so the race detector never orders what
// the thread did before its end before what the waiting thread does after
// QThread::wait() (or isFinished()) has seen it end: deleting a finished
// worker, or reading what it left behind, is reported as a race. These
// definitions take the place of libQt5Core's for the calls of our code: each
// calls Qt's own, and the thread's finished() signal, which runs on the
// ending thread after run() has returned, marks the hand-over that wait(),
// isFinished() and isRunning() then take up.

#include <QThread>
#include <QVariant>

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_set>

namespace {

template <typename Fn>
Fn Real(const char *symbol)
{
    void *const address = dlsym(RTLD_NEXT, symbol);
    if (!address) {
        std::fprintf(stderr, "qthread_annotations: %s not found in libQt5Core\n", symbol);
        std::abort();
    }
    return reinterpret_cast<Fn>(address);
}

const char kHooked[] = "_tzn_tsan_finish_release";

// Threads started and not yet past their finished() signal. Qt reports a
// thread as no longer running (and as finished) as soon as its end begins,
// before it emits finished(); until the hand-over below has been made such a
// thread still counts as running here, so that nobody deletes it under the
// signal or learns of its end before the detector does.
std::mutex g_mxInFlight;
std::unordered_set<const QThread *> g_inFlight;

bool InFlight(const QThread *thread)
{
    std::lock_guard<std::mutex> lock(g_mxInFlight);
    return g_inFlight.count(thread) != 0;
}

void NoteStart(QThread *thread)
{
    {
        std::lock_guard<std::mutex> lock(g_mxInFlight);
        g_inFlight.insert(thread);
    }
    if (thread->property(kHooked).toBool())
        return;
    thread->setProperty(kHooked, true);
    QObject::connect(
        thread, &QThread::finished, thread,
        [thread] {
            // The closure is read first: once the hand-over is made, the
            // waiting side may delete the thread and this connection.
            QThread *const self = thread;
            {
                std::lock_guard<std::mutex> lock(g_mxInFlight);
                g_inFlight.erase(self);
            }
            __tsan_release(self);
        },
        Qt::DirectConnection);
}

} // namespace

void QThread::start(Priority priority)
{
    static const auto real = Real<void (*)(QThread *, Priority)>("_ZN7QThread5startENS_8PriorityE");
    NoteStart(this);
    real(this, priority);
}

bool QThread::wait(QDeadlineTimer deadline)
{
    static const auto real = Real<bool (*)(QThread *, QDeadlineTimer)>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool ended = real(this, deadline);
    if (ended)
        __tsan_acquire(this);
    return ended;
}

bool QThread::wait(unsigned long time)
{
    static const auto real = Real<bool (*)(QThread *, unsigned long)>("_ZN7QThread4waitEm");
    const bool ended = real(this, time);
    if (ended)
        __tsan_acquire(this);
    return ended;
}

bool QThread::isFinished() const
{
    static const auto real = Real<bool (*)(const QThread *)>("_ZNK7QThread10isFinishedEv");
    const bool finished = real(this) && !InFlight(this);
    if (finished)
        __tsan_acquire(const_cast<QThread *>(this));
    return finished;
}

bool QThread::isRunning() const
{
    static const auto real = Real<bool (*)(const QThread *)>("_ZNK7QThread9isRunningEv");
    const bool running = real(this) || InFlight(this);
    if (!running)
        __tsan_acquire(const_cast<QThread *>(this));
    return running;
}
