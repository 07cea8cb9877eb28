/*
 * One mutex guards the deque and both flags; Push and Pop each wait on their own condition
 * variable, and a finished Push or Pop wakes one waiter of the other side.
 */
#include "ping_address_queue.h"

// A capacity of 0 or less becomes 1, since a queue without room would hold up each Push until
// Stop().
CPingAddressQueue::CPingAddressQueue(int capacity) : m_capacity(static_cast<size_t>(qMax(1, capacity))) {}

bool CPingAddressQueue::Push(quint32 address)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_notFull.wait(lock, [this] { return m_stopped || m_addresses.size() < m_capacity; });
    if (m_stopped)
        return false;
    m_addresses.push_back(address);
    lock.unlock();
    m_notEmpty.notify_one();
    return true;
}

bool CPingAddressQueue::Pop(quint32 &address)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_notEmpty.wait(lock, [this] { return m_stopped || m_closed || !m_addresses.empty(); });
    // A closed queue still hands out what it holds; the wait also ends here when it is closed and
    // empty.
    if (m_stopped || m_addresses.empty())
        return false;
    address = m_addresses.front();
    m_addresses.pop_front();
    lock.unlock();
    m_notFull.notify_one();
    return true;
}

void CPingAddressQueue::Close()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
    }
    m_notEmpty.notify_all();
}

void CPingAddressQueue::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
        m_addresses.clear();
    }
    m_notEmpty.notify_all();
    m_notFull.notify_all();
}

int CPingAddressQueue::Size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_addresses.size());
}
