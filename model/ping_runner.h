#ifndef PING_RUNNER_H
#define PING_RUNNER_H

// One ping of one IPv4 address with the system's ping program:
// "/bin/ping -n -c 1 -W <s> <address>", started with an argument list (no
// shell), after the address has been checked to be plain dotted IPv4. The
// outcome is decided by ping's exit status: 0 a reply, 1 no reply; any other
// end (a start failure, ping's own error, a crash, a run far beyond its
// reply wait) means the ping could not be run and says nothing about the
// device.
//
// ping's own wait ends with an alarm: a ping process that is not scheduled
// between the reply's arrival and that alarm drops a reply that came in
// time. So ping is given kReadMarginSeconds beyond the reply wait, and a
// reply is judged by the round trip ping reports (taken from the kernel's
// receive time, not from when ping read it): one slower than the reply wait
// is no reply.
//
// Run() is called on one thread (the one that owns the process it makes);
// Interrupt() may be called from any other thread: it kills the running
// ping through that thread's event loop, so the process is only ever touched
// on its own thread. A run also ends as soon as it sees the stop flag given
// at construction.

#include <QMutex>
#include <QString>

#include <atomic>

class QByteArray;
class QProcess;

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
    };

    static constexpr const char *kDefaultProgram = "/bin/ping";
    // Longest wait for the program to start.
    static constexpr int kStartWaitMs = 5000;
    // Time a run may take beyond its reply wait (start-up and exit of the
    // program) before it counts as failed.
    static constexpr int kRunMarginMs = 2000;
    // Time ping is given beyond the reply wait to read a reply.
    static constexpr int kReadMarginSeconds = 2;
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

private:
    bool IsStopped() const { return m_stop && m_stop->load(); }

    const std::atomic<bool> *m_stop;
    QString m_program;
    QMutex m_mutex;               // guards m_running
    QProcess *m_running = nullptr;// the process of the run in progress
};

#endif // PING_RUNNER_H
