/*
 * Puts a thread to sleep on its sockets plus one wake descriptor, and turns deadlines into the
 * millisecond counts that sleep takes. A caller converts its nearest deadline with one of the Ms
 * functions and passes the result to Wait, which clamps it and hides the wake descriptor from the
 * ready set. The conversions round up, so a wait does not end just short of its deadline and spin.
 */
#include "dante_wake.h"

#include "aud_time.h"
#include "aud_util.h"

#include <algorithm>

aud_error CDanteWake::Wait(const aud_socket_set *sockets, int64_t waitMs, aud_socket_set *ready)
{
    waitMs = std::max<int64_t>(0, std::min(waitMs, kMaxWaitMs));
    aud_socket_set set;
    aud_socket_set_zero(&set);
    if (sockets)
        set = *sockets;
    const int fd = m_wake.Fd();
    // Without room for the descriptor, or without one, a Wake() cannot end the poll; the wait is
    // then cut to 100 ms so that the caller soon looks at its flags again.
    const bool withWake = fd >= 0 && set.read.count < AUD_SOCKET_SET_MAX && !aud_fd_list_contains(&set.read, fd);
    if (withWake)
        aud_fd_set_add(&set, fd);
    else
        waitMs = std::min(waitMs, kFallbackWaitMs);
    aud_socket_set got;
    aud_socket_set_zero(&got);
    aud_error e = AUD_ERR_TIMEDOUT;
    if (set.read.count > 0 || set.write.count > 0) {
        // 250 ms becomes {0, 250000}, and the full 1000 ms becomes {1, 0}.
        const aud_utime timeout = {static_cast<int32_t>(waitMs / 1000), static_cast<int32_t>(waitMs % 1000 * 1000)};
        e = aud_socket_set_wait(&set, &timeout, &got);
    } else if (waitMs > 0) {
        aud_sleep_ms(static_cast<uint32_t>(waitMs));
    }
    // Taking the wake re-arms it. The result stays AUD_SUCCESS even if the ready set is now empty.
    if (e == AUD_SUCCESS && withWake && aud_fd_list_contains(&got.read, fd)) {
        m_wake.Take();
        aud_fd_set_remove(&got, fd);
    }
    if (ready)
        *ready = got;
    return e;
}

int64_t CDanteWake::MsOf(const aud_utime &left)
{
    if (left.tv_sec < 0 || (left.tv_sec == 0 && left.tv_usec <= 0))
        return 0;
    const int64_t us = int64_t(left.tv_sec) * 1000000 + left.tv_usec;
    return (us + 999) / 1000;
}

int64_t CDanteWake::MsUntilWall(const aud_utime &wall)
{
    // Wait would clamp this -1 to 0 and return at once, so a caller has to sort out "no deadline"
    // first.
    if (wall.tv_sec == 0 && wall.tv_usec == 0)
        return -1;
    // Back on the monotonic clock at once, so that only the instant of the
    // conversion depends on the wall clock.
    aud_mtime due, now;
    if (aud_mtime_from_wall(&due, &wall) != AUD_SUCCESS || aud_mtime_now(&now) != AUD_SUCCESS)
        return 0;
    return MsOf(aud_mtime_until(&now, &due));
}

int64_t CDanteWake::MsUntil(std::chrono::steady_clock::time_point deadline)
{
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero())
        return 0;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left);
    // 2.3 ms left is cut to 2 by the cast, which is less than the time left, so 3 is returned.
    return ms.count() + (ms < left ? 1 : 0);
}
