#include "notify_addr_change_thread.h"

#include "tzn_standard_c_lib.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A failed wait or socket is tried again after this pause, without limit.
const int kErrorPauseMs = 500;
// Without a wake descriptor the stop flag is looked at this often.
const int kStopPollMs = 20;
// One datagram of the route group; the kernel sends far less per message.
const size_t kReceiveBufferBytes = 64 * 1024;

} // namespace

CNotifyAddrChangeThread::CNotifyAddrChangeThread()
    : QThread(nullptr)
{
    if (m_wake.Fd() < 0)
        TZN_LOG_ERR(QStringLiteral("eventfd"), static_cast<quint32>(errno));
}

CNotifyAddrChangeThread::~CNotifyAddrChangeThread()
{
    StopRequest();
    wait();
}

void CNotifyAddrChangeThread::StopRequest()
{
    m_stop.store(true);
    m_wake.Wake();
}

bool CNotifyAddrChangeThread::PauseUnlessStopped(int ms)
{
    if (m_stop.load())
        return true;
    if (m_wake.Fd() >= 0) {
        pollfd wake{m_wake.Fd(), POLLIN, 0};
        ::poll(&wake, 1, ms);
    } else {
        for (int waited = 0; waited < ms && !m_stop.load(); waited += kStopPollMs)
            QThread::msleep(kStopPollMs);
    }
    return m_stop.load();
}

int CNotifyAddrChangeThread::OpenWatchSocket()
{
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0) {
        TZN_LOG_ERR(QStringLiteral("socket(NETLINK_ROUTE)"), static_cast<quint32>(errno));
        return -1;
    }
    sockaddr_nl local;
    std::memset(&local, 0, sizeof local);
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_LINK;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0) {
        TZN_LOG_ERR(QStringLiteral("bind(RTMGRP_IPV4_IFADDR|RTMGRP_LINK)"), static_cast<quint32>(errno));
        ::close(fd);
        return -1;
    }
    return fd;
}

int CNotifyAddrChangeThread::CountAddrChanges(const void *buffer, size_t length)
{
    int changes = 0;
    if (buffer == nullptr || length > static_cast<size_t>(INT32_MAX))
        return 0;
    // NLMSG_OK checks that the header fits and that the message's own length
    // is at least a header and no more than what is left.
    int left = static_cast<int>(length);
    for (const nlmsghdr *msg = static_cast<const nlmsghdr *>(buffer); NLMSG_OK(msg, left);
         msg = NLMSG_NEXT(msg, left)) {
        if (msg->nlmsg_type == NLMSG_DONE)
            break;
        if (msg->nlmsg_type != RTM_NEWADDR && msg->nlmsg_type != RTM_DELADDR)
            continue;
        if (msg->nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg)))
            continue;
        const ifaddrmsg *addr = static_cast<const ifaddrmsg *>(NLMSG_DATA(msg));
        if (addr->ifa_family == AF_INET)
            ++changes;
    }
    return changes;
}

int CNotifyAddrChangeThread::CountLinkChanges(const void *buffer, size_t length)
{
    int changes = 0;
    if (buffer == nullptr || length > static_cast<size_t>(INT32_MAX))
        return 0;
    int left = static_cast<int>(length);
    for (const nlmsghdr *msg = static_cast<const nlmsghdr *>(buffer); NLMSG_OK(msg, left);
         msg = NLMSG_NEXT(msg, left)) {
        if (msg->nlmsg_type == NLMSG_DONE)
            break;
        if (msg->nlmsg_type != RTM_NEWLINK && msg->nlmsg_type != RTM_DELLINK)
            continue;
        if (msg->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg)))
            continue;
        ++changes;
    }
    return changes;
}

void CNotifyAddrChangeThread::run()
{
    // nlmsghdr and ifaddrmsg are read in place: new[] aligns for them.
    std::vector<char> storage(kReceiveBufferBytes);
    char *const buffer = storage.data();
    int fd = -1;
    while (!m_stop.load()) {
        if (fd < 0) {
            fd = OpenWatchSocket();
            if (fd < 0) {
                PauseUnlessStopped(kErrorPauseMs);
                continue;
            }
        }

        pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake.Fd(), POLLIN, 0}};
        const nfds_t count = m_wake.Fd() >= 0 ? 2 : 1;
        const int ready = ::poll(fds, count, m_wake.Fd() >= 0 ? 1000 : kStopPollMs);
        if (m_stop.load())
            break;
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            TZN_LOG_ERR(QStringLiteral("poll"), static_cast<quint32>(errno));
            PauseUnlessStopped(kErrorPauseMs);
            continue;
        }
        if (count == 2 && (fds[1].revents & POLLIN) != 0)
            m_wake.Take();
        if ((fds[0].revents & POLLNVAL) != 0) {
            fd = -1;
            PauseUnlessStopped(kErrorPauseMs);
            continue;
        }
        if ((fds[0].revents & POLLHUP) != 0 && (fds[0].revents & POLLIN) == 0) {
            ::close(fd);
            fd = -1;
            PauseUnlessStopped(kErrorPauseMs);
            continue;
        }
        // An overflow of the socket shows as POLLERR; recvmsg reports it.
        if ((fds[0].revents & (POLLIN | POLLERR | POLLHUP)) == 0)
            continue;

        // Everything queued, one datagram at a time.
        while (!m_stop.load()) {
            sockaddr_nl from;
            std::memset(&from, 0, sizeof from);
            iovec iov{buffer, storage.size()};
            msghdr header;
            std::memset(&header, 0, sizeof header);
            header.msg_name = &from;
            header.msg_namelen = sizeof from;
            header.msg_iov = &iov;
            header.msg_iovlen = 1;
            const ssize_t n = ::recvmsg(fd, &header, MSG_DONTWAIT);
            if (n < 0) {
                const int err = errno;
                if (err == EAGAIN || err == EWOULDBLOCK)
                    break;
                if (err == EINTR)
                    continue;
                if (err == ENOBUFS) {
                    // The socket overflowed: changes were lost, so the table
                    // has changed in any case.
                    emit NotifyIpAddrTebleUpdate();
                    emit NotifyInterfaceChange();
                    continue;
                }
                TZN_LOG_ERR(QStringLiteral("recvmsg"), static_cast<quint32>(err));
                ::close(fd);
                fd = -1;
                PauseUnlessStopped(kErrorPauseMs);
                break;
            }
            // Only the kernel speaks on this group; anything else is ignored.
            if (header.msg_namelen != sizeof from || from.nl_family != AF_NETLINK || from.nl_pid != 0)
                continue;
            int changes = CountAddrChanges(buffer, static_cast<size_t>(n));
            // A cut datagram lost its tail: at least one change happened.
            if ((header.msg_flags & MSG_TRUNC) != 0 && changes == 0)
                changes = 1;
            for (int i = 0; i < changes && !m_stop.load(); ++i)
                emit NotifyIpAddrTebleUpdate();
            if (CountLinkChanges(buffer, static_cast<size_t>(n)) > 0 && !m_stop.load())
                emit NotifyInterfaceChange();
        }
    }
    if (fd >= 0)
        ::close(fd);
}
