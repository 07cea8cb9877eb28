#ifndef DANTE_WORKER_LIFE_H
#define DANTE_WORKER_LIFE_H

// The start and stop bookkeeping of a Dante part's one worker thread.
//
// The controller stops the Dante parts (a stop flag, no wait) and may start
// them again without a reset in between: the old thread may then have ended,
// be winding down, or not yet have seen the flag. A start clears the flag and
// either lets the live thread go on (it runs its loop again when it had left
// it) or asks the caller for a new thread; the thread decides under the same
// lock whether it ends, so no start can slip between its last look at the
// flag and its end.

#include <atomic>
#include <mutex>

class CDanteWorkerLife
{
public:
    // Clears the stop flag. True when no thread is live: the caller joins
    // the old one (which has ended) and starts a new one.
    bool Restart(std::atomic<bool> &stop)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        stop = false;
        if (m_live)
            return false;
        m_live = true;
        return true;
    }

    // The thread, after its loop: true when it ends (a failure, or the stop
    // flag still set); false when a start came in meanwhile and it runs on.
    bool Finish(const std::atomic<bool> &stop, bool failed)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (failed || stop) {
            m_live = false;
            return true;
        }
        return false;
    }

private:
    std::mutex m_lock;
    bool m_live = false;
};

#endif // DANTE_WORKER_LIFE_H
