#ifndef CONMON_DRIVE_H
#define CONMON_DRIVE_H

// The owner's loop of a ConMon client, one pass at a time as the system's
// threads run it: collect the sockets and the deadline, wait at most 20 ms,
// process. Runs until done() holds (true) or ms have passed (false).

#include "aud_socket.h"
#include "aud_time.h"
#include "conmon_client.h"

#include <QElapsedTimer>
#include <QThread>

template <class Done>
bool DriveConmonClient(conmon_client *c, Done done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        aud_socket_set set;
        aud_socket_set_zero(&set);
        conmon_client_get_sockets(c, &set);
        aud_utime wait = {0, 20000};
        aud_utime next;
        conmon_client_get_next_timeout(c, &next);
        if (next.tv_sec) {
            aud_utime now, left;
            aud_time_now(&now);
            aud_utime_sub(&left, &next, &now);
            if (aud_utime_compare(&left, &wait) < 0)
                wait = left.tv_sec < 0 ? aud_utime{0, 0} : left;
        }
        if (set.read.count)
            aud_socket_set_wait(&set, &wait, nullptr);
        else
            QThread::usleep(static_cast<unsigned long>(wait.tv_usec));
        conmon_client_process_sockets(c, &set, nullptr);
    }
    return true;
}

#endif // CONMON_DRIVE_H
