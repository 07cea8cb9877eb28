// Runs the calling thread's event loop until a condition holds, bounded.

#ifndef BENCH_RUN_UNTIL_H
#define BENCH_RUN_UNTIL_H

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

// Until done() or limitMs; false when the limit came first.
inline bool RunUntil(const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

#endif // BENCH_RUN_UNTIL_H
