#ifndef NOTIFY_ADDR_CHANGE_THREAD_H
#define NOTIFY_ADDR_CHANGE_THREAD_H

// Watches the PC's IPv4 address table and emits NotifyIpAddrTebleUpdate()
// once for every address that an adapter gets or loses, so that the main
// window refreshes the address it shows for the chosen interface. The main
// window connects the signal (queued) to its own and ends the thread with
// StopRequest() and wait(); the thread never needs terminate().
//
// NotifyInterfaceChange() tells of interfaces that appear, vanish or change
// their state, so that the window rebuilds its interface list.
//
// The watch is a netlink route socket subscribed to the IPv4 address group
// and the link group,
// opened in the network namespace of the thread that starts this thread.

#include "fd_wake.h"

#include <QThread>

#include <atomic>
#include <cstddef>

class CNotifyAddrChangeThread : public QThread
{
    Q_OBJECT
public:
    CNotifyAddrChangeThread();
    ~CNotifyAddrChangeThread() override;

    // Asks the watch loop to end; it returns at once and the thread ends
    // within a few milliseconds. Safe from any thread, before or after start.
    void StopRequest();

    // The number of IPv4 address additions and removals in a buffer of
    // netlink messages as the kernel sends them; messages of other kinds and
    // other families are skipped, and a message whose length does not fit is
    // the end of the buffer.
    static int CountAddrChanges(const void *buffer, size_t length);
    // The number of interfaces added, changed or removed in such a buffer.
    static int CountLinkChanges(const void *buffer, size_t length);

signals:
    void NotifyIpAddrTebleUpdate();
    // An interface appeared, vanished or changed its state (one signal per
    // datagram that holds such changes).
    void NotifyInterfaceChange();

protected:
    void run() override;

private:
    // Opens the subscribed socket; -1 when that fails.
    static int OpenWatchSocket();
    // Waits up to ms for a stop; true when a stop was asked for.
    bool PauseUnlessStopped(int ms);

    std::atomic<bool> m_stop{false};
    CFdWake m_wake; // given by StopRequest()
};

#endif // NOTIFY_ADDR_CHANGE_THREAD_H
