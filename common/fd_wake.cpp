#include "fd_wake.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

CFdWake::CFdWake() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CFdWake::~CFdWake()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void CFdWake::Wake()
{
    if (m_fd < 0)
        return;
    const uint64_t one = 1;
    // A full counter still reads as readable; nothing else can fail here.
    const ssize_t written = ::write(m_fd, &one, sizeof one);
    (void)written;
}

void CFdWake::Take()
{
    if (m_fd < 0)
        return;
    uint64_t count = 0;
    const ssize_t taken = ::read(m_fd, &count, sizeof count);
    (void)taken;
}
