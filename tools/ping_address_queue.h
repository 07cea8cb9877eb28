#ifndef PING_ADDRESS_QUEUE_H
#define PING_ADDRESS_QUEUE_H

// The addresses of one ping sweep on their way from the collector to its
// workers: a bounded queue that the collector fills and the workers take
// from, each side waiting on it (never spinning) while it is full or empty.
// Stop() ends every wait at once and drops what is queued.

#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <mutex>

class CPingAddressQueue
{
public:
    explicit CPingAddressQueue(int capacity);
    CPingAddressQueue(const CPingAddressQueue &) = delete;
    CPingAddressQueue &operator=(const CPingAddressQueue &) = delete;

    // Waits while the queue is full; false (nothing queued) once stopped.
    bool Push(quint32 address);
    // Waits while the queue is empty and more may come; false once stopped,
    // or when it is closed and empty.
    bool Pop(quint32 &address);
    // No more addresses will come; the workers end once it is empty.
    void Close();
    void Stop();
    int Size() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_notFull;
    std::condition_variable m_notEmpty;
    std::deque<quint32> m_addresses;
    const size_t m_capacity;
    bool m_closed = false;
    bool m_stopped = false;
};

#endif // PING_ADDRESS_QUEUE_H
