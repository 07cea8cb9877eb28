#include "ping_runner.h"

#include "tzn_standard_c_lib.h"

#include <QByteArray>
#include <QMutexLocker>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// Output beyond this is read and dropped: ping writes a few lines, and a
// program that writes without end must not fill the memory or block on a
// full pipe.
constexpr int kOutputCap = 64 * 1024;

double MsSince(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// How late the pings of this process ran lately, shared by every runner: the
// load that delays one ping delays the others.
class CLateness
{
public:
    void Note(double ms)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const Clock::time_point now = Clock::now();
        m_ms = std::max(std::max(ms, 0.0), DecayedLocked(now));
        m_at = now;
    }
    double Current()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return DecayedLocked(Clock::now());
    }
    void Forget()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ms = 0;
    }

private:
    double DecayedLocked(Clock::time_point now) const
    {
        if (m_ms <= 0)
            return 0;
        const double ageSeconds = std::chrono::duration<double>(now - m_at).count();
        return m_ms * std::exp2(-ageSeconds / CPingRunner::kLatenessHalfLifeSeconds);
    }

    std::mutex m_mutex;
    double m_ms = 0;
    Clock::time_point m_at;
};

CLateness &Lateness()
{
    static CLateness lateness;
    return lateness;
}

// "-W" takes seconds with a decimal point (ping runs in the C locale).
QString SecondsText(int ms)
{
    QString text = QString::number(ms / 1000.0, 'f', 3);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

int PidfdOpen(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    Q_UNUSED(pid)
    errno = ENOSYS;
    return -1;
#endif
}

// Waits for a child that has exited or was killed.
void Reap(pid_t pid, int *status)
{
    while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

// What one ping process did.
struct CPingRunner::StAttempt
{
    enum EEnd { eExited, eNotStarted, eHung, eStopped, eLost } end = eNotStarted;
    int status = 0;        // waitpid's status, for eExited
    QByteArray output;     // standard output and error, merged
    double elapsedMs = 0;  // from its start to its end
    QString error;         // for eNotStarted
};

CPingRunner::CPingRunner(const std::atomic<bool> *stop)
    : m_stop(stop), m_program(QString::fromLatin1(kDefaultProgram))
{
    for (char **entry = environ; entry && *entry; ++entry) {
        if (std::strncmp(*entry, "LC_ALL=", 7) != 0)
            m_environment.emplace_back(*entry);
    }
    m_environment.emplace_back("LC_ALL=C");
    for (std::string &entry : m_environment)
        m_environmentPointers.push_back(&entry[0]);
    m_environmentPointers.push_back(nullptr);
}

QString CPingRunner::CheckedIpv4Address(const QByteArray &address)
{
    QByteArray bytes;
    if (ConvertIpAddressStringToByteArray(address, bytes) != 0)
        return QString();
    return ConvertByteArrayToIpAddressString(bytes);
}

int CPingRunner::ReadMarginMs()
{
    const double wanted = 4 * Lateness().Current();
    const int margin = static_cast<int>(std::ceil(std::min(wanted, double(kReadMarginMaxMs)) / 50.0)) * 50;
    return std::clamp(margin, kReadMarginMinMs, kReadMarginMaxMs);
}

void CPingRunner::NoteLateness(double ms)
{
    Lateness().Note(ms);
}

void CPingRunner::ForgetLateness()
{
    Lateness().Forget();
}

CPingRunner::StResult CPingRunner::Run(const QString &address, int waitSeconds)
{
    StResult out;
    // Only a plain IPv4 address ever reaches the program: never an option,
    // never a second word.
    const QString checked = CheckedIpv4Address(address.toUtf8());
    if (checked.isEmpty()) {
        out.result = eNoAddress;
        return out;
    }
    waitSeconds = qBound(1, waitSeconds, 60);
    const double waitMs = waitSeconds * 1000.0;

    int marginMs = ReadMarginMs();
    for (;;) {
        if (IsStopped()) {
            out.result = eStopped;
            return out;
        }
        const StAttempt attempt = RunOnce(checked, waitSeconds, marginMs);
        if (attempt.end != StAttempt::eNotStarted)
            ++out.pings;
        switch (attempt.end) {
        case StAttempt::eStopped:
            out.result = eStopped;
            return out;
        case StAttempt::eNotStarted:
            out.detail = QStringLiteral("%1 cannot be started: %2").arg(m_program, attempt.error);
            return out;
        case StAttempt::eHung:
            // ping has its own reply wait: a run far beyond it is a fault of
            // the program or the machine, not the device's silence.
            out.detail = QStringLiteral("%1 did not end within %2 ms")
                             .arg(m_program)
                             .arg(waitSeconds * 1000 + marginMs + kRunMarginMs);
            return out;
        case StAttempt::eLost:
            out.detail = QStringLiteral("%1 ended, but its exit status was taken by another part of the process")
                             .arg(m_program);
            return out;
        case StAttempt::eExited:
            break;
        }

        const int status = attempt.status;
        if (WIFEXITED(status) && WEXITSTATUS(status) == kExitReply) {
            // A reply slower than the wait is none, however soon ping read
            // it; output without a round trip (another program) goes by the
            // status.
            const double roundTrip = ReplyRoundTripMs(attempt.output);
            if (roundTrip >= 0)
                NoteLateness(attempt.elapsedMs - roundTrip);
            out.result = roundTrip > waitMs ? eNoAnswer : eAnswered;
            return out;
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == kExitNoReply) {
            const double lateMs = attempt.elapsedMs - (waitMs + marginMs);
            NoteLateness(lateMs);
            // A ping that ran later than its margin may have been off the
            // processor when its answer came and until its alarm: that
            // verdict is not trusted, and the address is asked once more
            // with the longest margin.
            if (lateMs > marginMs && marginMs < kReadMarginMaxMs) {
                marginMs = kReadMarginMaxMs;
                continue;
            }
            out.result = eNoAnswer;
            return out;
        }
        // ping's own errors (such as "Operation not permitted", exit status
        // 2) or a crash.
        if (WIFEXITED(status)) {
            const QString firstLine =
                QString::fromLocal8Bit(attempt.output).section(QLatin1Char('\n'), 0, 0).trimmed().left(200);
            out.detail =
                QStringLiteral("%1 failed with exit status %2: %3").arg(m_program).arg(WEXITSTATUS(status)).arg(firstLine);
        } else {
            out.detail = QStringLiteral("%1 crashed").arg(m_program);
        }
        return out;
    }
}

CPingRunner::StAttempt CPingRunner::RunOnce(const QString &address, int waitSeconds, int marginMs)
{
    StAttempt attempt;
    const QByteArray program = m_program.toLocal8Bit();
    const QByteArray pingWait = SecondsText(waitSeconds * 1000 + marginMs).toLatin1();
    const QByteArray target = address.toLatin1();
    const char *const arguments[] = {program.constData(), "-n", "-c", "1", "-W", pingWait.constData(),
                                     target.constData(), nullptr};

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        attempt.error = QString::fromLocal8Bit(std::strerror(errno));
        return attempt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Nothing else of the monitor's (its capture, its sockets) reaches ping.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
    // ping needs its alarm, whatever the calling thread blocks or ignores.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGALRM, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD, SIGUSR1, SIGUSR2})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const Clock::time_point start = Clock::now();
    const int spawnError = ::posix_spawn(&pid, program.constData(), &actions, &attributes,
                                         const_cast<char *const *>(arguments), m_environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeFds[1]);
    if (spawnError != 0) {
        ::close(pipeFds[0]);
        attempt.error = QString::fromLocal8Bit(std::strerror(spawnError));
        return attempt;
    }

    // From here Interrupt() can reach the process; a stop raised before this
    // point is seen just below.
    {
        QMutexLocker lock(&m_mutex);
        m_running = pid;
    }
    int outputFd = pipeFds[0];
    const int exitFd = PidfdOpen(pid);
    const Clock::time_point deadline =
        start + std::chrono::milliseconds(waitSeconds * 1000 + marginMs + kRunMarginMs);
    bool exited = false;
    int status = 0;
    bool overdue = false;
    bool lost = false;
    char buffer[4096];
    const auto keep = [&](ssize_t got) {
        const int room = kOutputCap - attempt.output.size();
        if (room > 0)
            attempt.output.append(buffer, static_cast<int>(std::min<ssize_t>(got, room)));
    };
    while (!exited && !IsStopped()) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            overdue = true;
            break;
        }
        int timeoutMs = static_cast<int>(
            std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
        pollfd fds[2];
        nfds_t count = 0;
        if (outputFd >= 0)
            fds[count++] = {outputFd, POLLIN, 0};
        if (exitFd >= 0)
            fds[count++] = {exitFd, POLLIN, 0};
        else if (outputFd < 0)
            timeoutMs = std::min(timeoutMs, 20); // no process descriptor (old kernel): look again soon
        const int ready = ::poll(fds, count, timeoutMs);
        if (ready < 0 && errno != EINTR)
            break;
        if (outputFd >= 0 && ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t got = ::read(outputFd, buffer, sizeof buffer);
            if (got > 0) {
                keep(got);
            } else if (got == 0 || errno != EINTR) {
                ::close(outputFd);
                outputFd = -1;
            }
        }
        // The process has ended once its descriptor is readable (or, without
        // one, once waitpid says so); its last output is still in the pipe.
        const bool exitReady = exitFd >= 0 ? (ready > 0 && (fds[count - 1].revents & POLLIN)) : outputFd < 0;
        if (exitReady) {
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done < 0 && errno == ECHILD) {
                // Reaped by someone else: the pid may already be another
                // process's, so it is neither killed nor waited for.
                exited = true;
                lost = true;
            }
            exited = exited || done == pid;
        }
    }
    attempt.elapsedMs = MsSince(start, Clock::now());
    {
        QMutexLocker lock(&m_mutex);
        m_running = 0;
    }
    if (!exited) {
        // Stopped, overdue or a failed wait: the process goes, and is reaped.
        ::kill(pid, SIGKILL);
        Reap(pid, &status);
    }
    if (outputFd >= 0) {
        // Whatever the process wrote before it ended; a child of its own may
        // still hold the pipe open, so nothing waits here.
        ::fcntl(outputFd, F_SETFL, ::fcntl(outputFd, F_GETFL) | O_NONBLOCK);
        for (;;) {
            const ssize_t got = ::read(outputFd, buffer, sizeof buffer);
            if (got <= 0)
                break;
            keep(got);
        }
        ::close(outputFd);
    }
    if (exitFd >= 0)
        ::close(exitFd);

    if (IsStopped())
        attempt.end = StAttempt::eStopped;
    else if (lost)
        attempt.end = StAttempt::eLost;
    else if (!exited && overdue)
        attempt.end = StAttempt::eHung;
    else
        attempt.end = StAttempt::eExited;
    attempt.status = status;
    return attempt;
}

double CPingRunner::ReplyRoundTripMs(const QByteArray &output)
{
    static const QByteArray kFrom("bytes from ");
    static const QByteArray kTime("time=");
    static const QByteArray kUnit(" ms");
    for (const QByteArray &line : output.split('\n')) {
        if (!line.contains(kFrom))
            continue;
        const int at = line.indexOf(kTime);
        if (at < 0)
            continue;
        const int start = at + kTime.size();
        int end = start;
        while (end < line.size() && (std::isdigit(static_cast<unsigned char>(line.at(end))) || line.at(end) == '.'))
            ++end;
        if (end == start || line.mid(end, kUnit.size()) != kUnit)
            continue;
        bool ok = false;
        const double ms = line.mid(start, end - start).toDouble(&ok);
        if (ok)
            return ms;
    }
    return -1;
}

void CPingRunner::Interrupt()
{
    QMutexLocker lock(&m_mutex);
    // The process is reaped only after it has been taken off here, so this
    // pid is still the ping's own.
    if (m_running > 0)
        ::kill(m_running, SIGKILL);
}
