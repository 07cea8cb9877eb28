#ifndef DANTE_WAKE_H
#define DANTE_WAKE_H

// The wait of a Dante thread that drives library sockets: it sleeps until one
// of its sockets is readable, its next deadline comes or another thread wakes
// it (a stop, or work handed to it). The wake is an eventfd polled beside the
// sockets; a wake given while the thread is not waiting ends its next wait at
// once, so a flag or queue entry set before Wake() is never missed.

#include "aud_socket.h"
#include "fd_wake.h"

#include <chrono>
#include <cstdint>

class CDanteWake
{
public:
    // The longest single wait: every wait stays bounded even when a
    // deadline or a wake were missed.
    static constexpr int64_t kMaxWaitMs = 1000;
    // Without an eventfd the wait falls back to rounds this long.
    static constexpr int64_t kFallbackWaitMs = 100;

    // Ends the current or the next wait; callable from any thread.
    void Wake() { m_wake.Wake(); }

    // Waits until a socket of sockets (may be null or empty) is readable,
    // Wake() is called, or waitMs (clamped to 0..kMaxWaitMs) has passed.
    // ready, when given, gets the readable sockets of the set (never the
    // wake's own). The library's result: AUD_SUCCESS when something is ready
    // or the wake came, AUD_ERR_TIMEDOUT, or the poll's error.
    aud_error Wait(const aud_socket_set *sockets, int64_t waitMs, aud_socket_set *ready = nullptr);

    // Milliseconds until a library deadline, rounded up; -1 for none.
    // Wall-clock deadlines ({0, 0}: none) as the ConMon clients give them.
    static int64_t MsUntilWall(const aud_utime &wall);
    // A time left as the browser gives it.
    static int64_t MsOf(const aud_utime &left);
    static int64_t MsUntil(std::chrono::steady_clock::time_point deadline);

private:
    CFdWake m_wake;
};

#endif // DANTE_WAKE_H
