#ifndef PING_RUNNER_H
#define PING_RUNNER_H

// One ping of one IPv4 address with the system's ping program:
// "/bin/ping -n -c 1 -W <s> <address>", after the address has been checked
// to be plain dotted IPv4. The outcome is decided by ping's exit status: 0 a
// reply, 1 no reply; any other end (a start failure, ping's own error, a
// crash, a run far beyond its reply wait) means the ping could not be run and
// says nothing about the device.
//
// Every ping is a short-lived process of its own, started with posix_spawn
// (glibc starts the child without copying the monitor's memory map, which a
// fork of a large threaded process pays in page-table copies and stalls of
// every other thread), with an argument list (no shell), standard input
// from /dev/null, the C locale, no other open descriptor, and standard
// output and error merged into one pipe that is read whole. The child is
// always reaped, on every path.
//
// ping's own wait ends with an alarm: a ping process that is not scheduled
// between the reply's arrival and that alarm drops a reply that came in
// time. So ping is given a margin beyond the reply wait, and a reply is
// judged by the round trip ping reports (taken from the kernel's receive
// time, not from when ping read it): one slower than the reply wait is no
// reply. The margin is small on a machine that runs pings on time (a silent
// address costs little more than its wait) and grows with how late the
// recent pings of the process were seen to run; a "no reply" from a ping
// that itself ran later than its margin may have lost an answer, so that
// address is pinged once more with the longest margin before it counts as
// silent.
//
// Run() is called on one thread at a time; Interrupt() may be called from
// any other thread and kills the running ping. A run also ends (or does not
// start) when the stop flag given at construction is set.

#include <QMutex>
#include <QString>

#include <atomic>
#include <string>
#include <vector>

#include <sys/types.h>

class QByteArray;

class CPingRunner
{
public:
    enum EResult {
        eAnswered = 0,   // the address answered
        eNoAnswer = 1,   // no reply within the wait
        eCouldNotRun = 2,// the program failed; detail says how
        eNoAddress = 3,  // not a plain IPv4 address: nothing was run
        eStopped = 4     // the stop flag ended the run
    };
    struct StResult
    {
        EResult result = eCouldNotRun;
        QString detail; // for eCouldNotRun: what went wrong, naming the program
        int pings = 0;  // ping processes started (2 when a late "no reply" was checked again)
    };

    static constexpr const char *kDefaultProgram = "/bin/ping";
    // Time a run may take beyond ping's own wait (start-up and exit of the
    // program) before it counts as failed.
    static constexpr int kRunMarginMs = 2000;
    // Time ping is given beyond the reply wait to read a reply: at least the
    // first, at most the second (also the margin of the second ping of an
    // address whose first ran late).
    static constexpr int kReadMarginMinMs = 100;
    static constexpr int kReadMarginMaxMs = 2000;
    static constexpr int kExitReply = 0;
    static constexpr int kExitNoReply = 1;

    // stop may be null; when it is set, runs end (or do not start).
    explicit CPingRunner(const std::atomic<bool> *stop);
    CPingRunner(const CPingRunner &) = delete;
    CPingRunner &operator=(const CPingRunner &) = delete;

    // Another program in place of ping (tests); set before the first run.
    void SetProgram(const QString &program) { m_program = program; }
    QString Program() const { return m_program; }

    // Pings address once, waiting waitSeconds (1 to 60) for the reply.
    StResult Run(const QString &address, int waitSeconds);
    // Ends a run in progress (any thread); the caller sets the stop flag
    // first when later runs must not start either.
    void Interrupt();

    // The address as dotted decimal text, or "" when it is not exactly an
    // IPv4 address of four decimal numbers 0-255.
    static QString CheckedIpv4Address(const QByteArray &address);
    // The round trip (ms) of the first reply line of ping's output
    // ("... bytes from ...: ... time=<ms> ms"), or -1 when none has one.
    static double ReplyRoundTripMs(const QByteArray &output);

    // The margin (ms) that the next ping of this process is given beyond
    // its reply wait: four times how late recent pings ran (a lateness
    // that halves every kLatenessHalfLifeSeconds), within the bounds above,
    // rounded up to 50 ms.
    static int ReadMarginMs();
    // How late a ping ran (ms): one that saw no reply, beyond its own wait
    // and margin; one that answered, beyond its round trip. Taken by every
    // run; tests give it directly.
    static void NoteLateness(double ms);
    // Forgets the lateness seen so far (tests).
    static void ForgetLateness();
    static constexpr double kLatenessHalfLifeSeconds = 10.0;

private:
    struct StAttempt;
    StAttempt RunOnce(const QString &address, int waitSeconds, int marginMs);
    bool IsStopped() const { return m_stop && m_stop->load(); }

    const std::atomic<bool> *m_stop;
    QString m_program;
    // The environment of every ping: the process's own, in the C locale (the
    // round trip is read with a decimal point).
    std::vector<std::string> m_environment;
    std::vector<char *> m_environmentPointers; // into m_environment, ending in null
    QMutex m_mutex;         // guards m_running
    pid_t m_running = 0;    // the ping of the run in progress, not yet reaped
};

#endif // PING_RUNNER_H
