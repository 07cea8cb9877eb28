#ifndef KALDO_GUARDED_BUFFER_H
#define KALDO_GUARDED_BUFFER_H

// A copy of some bytes placed so that they end exactly at an inaccessible
// page: a parser that reads one byte past the end crashes at once, with or
// without AddressSanitizer.

#include <QByteArray>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>

class GuardedBuffer
{
public:
    explicit GuardedBuffer(const QByteArray &bytes) : GuardedBuffer(bytes.constData(), size_t(bytes.size())) {}

    GuardedBuffer(const void *bytes, size_t size) : m_size(size)
    {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        const size_t dataPages = (size + page - 1) / page;
        m_mapSize = (dataPages + 1) * page;
        void *map = mmap(nullptr, m_mapSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED)
            throw std::runtime_error("mmap failed");
        m_map = static_cast<uint8_t *>(map);
        if (mprotect(m_map + dataPages * page, page, PROT_NONE) != 0)
            throw std::runtime_error("mprotect failed");
        m_data = m_map + dataPages * page - size;
        if (size > 0)
            std::memcpy(m_data, bytes, size);
    }
    ~GuardedBuffer() { munmap(m_map, m_mapSize); }
    GuardedBuffer(const GuardedBuffer &) = delete;
    GuardedBuffer &operator=(const GuardedBuffer &) = delete;

    const uint8_t *data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    uint8_t *m_map = nullptr;
    size_t m_mapSize = 0;
    uint8_t *m_data = nullptr;
    size_t m_size = 0;
};

#endif // KALDO_GUARDED_BUFFER_H
