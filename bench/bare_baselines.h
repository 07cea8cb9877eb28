#ifndef BARE_BASELINES_H
#define BARE_BASELINES_H

// Baselines of the stop figures: what waking a thread from its wait and
// joining it costs on this machine, now, with nothing of the program's.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Milliseconds from the wake-up of a bare thread waiting on a condition to
// its join's return.
inline double BareStopJoinMs()
{
    std::mutex mx;
    std::condition_variable cv;
    bool stop = false;
    std::thread t([&] {
        std::unique_lock<std::mutex> lock(mx);
        cv.wait(lock, [&] { return stop; });
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto t0 = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> lock(mx);
        stop = true;
    }
    cv.notify_all();
    t.join();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

#endif // BARE_BASELINES_H
