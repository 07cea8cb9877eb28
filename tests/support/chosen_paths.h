// Paths that the tests of the program's file readers choose: the files a
// user may pick by mistake or on purpose (a named pipe, a folder, a device,
// a file above a bound) besides ordinary ones.
//
// A reader that opens a named pipe blocks in open() until something writes.
// CFifoGuard plays that writer once its bound has passed, so that such a
// reader fails its test (Released() is true, and it read nothing) instead of
// hanging the suite. The bound only ends a test whose reader is wrong: a
// right reader never waits on the pipe at all.

#ifndef TZN_CHOSEN_PATHS_H
#define TZN_CHOSEN_PATHS_H

#include "timing_slack.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class CFifoGuard
{
public:
    explicit CFifoGuard(const QString &path, int boundMs = 20000 * TimingSlack()) : m_path(QFile::encodeName(path))
    {
        m_valid = ::mkfifo(m_path.constData(), 0600) == 0;
        if (m_valid)
            m_watchdog = std::thread([this, boundMs] { Watch(boundMs); });
    }
    ~CFifoGuard()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_watchdog.joinable())
            m_watchdog.join();
        if (m_valid)
            ::unlink(m_path.constData());
    }
    CFifoGuard(const CFifoGuard &) = delete;
    CFifoGuard &operator=(const CFifoGuard &) = delete;

    bool IsValid() const { return m_valid; }
    // True once a reader blocked on the pipe had to be let go.
    bool Released() const { return m_released.load(); }

private:
    void Watch(int boundMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_wake.wait_for(lock, std::chrono::milliseconds(boundMs), [this] { return m_stop; }))
            return;
        // Past the bound: open the write end whenever a reader waits on the
        // other (without a reader the open fails at once), until the test ends.
        while (!m_stop) {
            lock.unlock();
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                m_released.store(true);
                ::close(fd);
            }
            lock.lock();
            m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_stop; });
        }
    }

    const QByteArray m_path;
    bool m_valid = false;
    std::atomic<bool> m_released{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_watchdog;
};

// Makes in dir a path of the kind a test chooses: "fifo" (a named pipe,
// guarded by *fifo), "folder", "large" (sparse, one byte above largeBytes),
// "zeros" (4 KiB of zero bytes, which an empty model code would match),
// "missing" (nothing there); a kind that starts with "/" is that path
// itself (/dev/zero). "" when it could not be made.
inline QString MakeChosenPath(const QString &dir, const QString &kind, qint64 largeBytes,
                              std::unique_ptr<CFifoGuard> *fifo)
{
    if (kind.startsWith(QLatin1Char('/')))
        return kind;
    const QString path = QDir(dir).filePath(kind);
    if (kind == QLatin1String("fifo")) {
        fifo->reset(new CFifoGuard(path));
        return (*fifo)->IsValid() ? path : QString();
    }
    if (kind == QLatin1String("folder"))
        return QDir().mkpath(path) ? path : QString();
    if (kind == QLatin1String("large") || kind == QLatin1String("zeros")) {
        QFile file(path);
        const bool made = file.open(QIODevice::WriteOnly)
                          && file.resize(kind == QLatin1String("large") ? largeBytes + 1 : 4096);
        return made ? path : QString();
    }
    return path;
}

#endif // TZN_CHOSEN_PATHS_H
