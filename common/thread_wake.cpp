#include "thread_wake.h"

#include <algorithm>
#include <vector>

namespace {

// Every live wake, so that WakeAll reaches them. The registry's lock is taken
// before a wake's own lock, never after it.
std::mutex &RegistryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<CThreadWake *> &Registry()
{
    static std::vector<CThreadWake *> wakes;
    return wakes;
}

} // namespace

std::atomic<uint64_t> CThreadWake::s_generation{0};

CThreadWake::CThreadWake() : m_seenGeneration(s_generation.load())
{
    std::lock_guard<std::mutex> lock(RegistryMutex());
    Registry().push_back(this);
}

CThreadWake::~CThreadWake()
{
    std::lock_guard<std::mutex> lock(RegistryMutex());
    auto &wakes = Registry();
    wakes.erase(std::remove(wakes.begin(), wakes.end(), this), wakes.end());
}

void CThreadWake::Notify()
{
    {
        // A waiter between its check and its sleep holds the lock: taking it
        // here means the notification cannot fall into that gap.
        std::lock_guard<std::mutex> lock(m_mutex);
    }
    m_condition.notify_all();
}

void CThreadWake::WakeAll()
{
    s_generation.fetch_add(1);
    std::lock_guard<std::mutex> lock(RegistryMutex());
    for (CThreadWake *wake : Registry())
        wake->Notify();
}
