#ifndef SIM_SESSION_H
#define SIM_SESSION_H

// A simulated switch on a private veth link: Start() makes the link
// (CNetnsLink), moves the calling thread into the near namespace (threads it
// starts later, such as the request engine's, live there too), writes the
// scenario, starts tests/sim/kaldo_sim.py in the far namespace and waits for
// its READY line. Commands go to the simulator's stdin, one line each, and
// its one-line JSON answers come back from stdout. The simulator's error
// output goes to the test's error output.
//
// Use one session from the thread that called Start() (QProcess is not
// shared between threads). Stop() (also run by the destructor) asks the
// simulator to quit, waits a bounded time, kills it if needed and removes
// the link.

#include "netns_link.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class CSimSession
{
public:
    CSimSession() = default;
    ~CSimSession();
    CSimSession(const CSimSession &) = delete;
    CSimSession &operator=(const CSimSession &) = delete;

    // CNetnsLink::HasPrivileges(): whether a session can be made at all.
    static bool Available();

    // False with *error set (when error is given) when any step fails; what
    // was made is removed again. simTimeoutSec is the simulator's own time
    // limit, after which it ends by itself.
    bool Start(const QByteArray &scenarioJson, QString *error, int simTimeoutSec = 600);
    void Stop();
    bool IsRunning() const;

    // One control line; the parsed answer, or {"ok": false, "error": ...}
    // when the simulator did not answer within timeoutMs or is not running.
    QJsonObject Command(const QString &line, int timeoutMs = 5000);
    // Shorthands: the "log" answer's entries (all agents, or one), and "clear".
    QJsonArray Log(const QString &agent = QString());
    bool Clear();
    // The "complaints" answer: what arrived in a form other than the canonical one.
    QJsonArray Complaints();
    // The agent's PoE supply stop and start requests ("sets" entries) since
    // the last clear, in order; a request sent again with its sequence
    // number (its reply was lost) counts once, at its first arrival.
    QJsonArray PoeSupplyRequests(const QString &agent);
    // Empty when stop and start, two of those requests, were both answered
    // 0, took the powered port's device down and up again, and kept the
    // supply off for at least minOffMs; otherwise what differs.
    static QString PoeCycleFault(const QJsonObject &stop, const QJsonObject &start, qint64 minOffMs);

    CNetnsLink &Link() { return m_link; }
    QString NearInterface() const;
    QByteArray NearMac() const;   // 6 bytes
    QString ScenarioPath() const { return m_scenarioPath; }

    // "02:10:00:00:00:01": how the control lines name an agent by its MAC.
    static QString MacText(const QByteArray &mac);
    // A JSON value as one line of text (arrays and objects compact, others
    // as their plain text), for comparisons and messages.
    static QString JsonText(const QJsonValue &value);
    // The parameter and function keys a log shows the agent was asked for,
    // in order.
    static QStringList RequestedKeys(const QJsonArray &log);

    // The simulator's deterministic file of {"size": size, "seed": seed}
    // (a "config" scenario key): x = seed, then per byte
    // x = (x * 1103515245 + 12345) mod 2^31, byte = (x >> 16) & 0xFF.
    static QByteArray SeededBytes(int size, quint32 seed);
    // CRC-32 as zlib computes it (the simulator's check), written out here
    // so that tests do not judge the project's CRC function by itself.
    static quint32 Crc32(const QByteArray &data);
    // Its four bytes in the order the transfers carry them (big-endian).
    static QByteArray Crc32Bytes(const QByteArray &data);

private:
    bool ReadLine(QByteArray *line, int timeoutMs);

    CNetnsLink m_link;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_sim;
    QString m_scenarioPath;
    // Answers still owed by the simulator for commands that timed out; they
    // are read and dropped before the next command so that answers stay paired.
    int m_owed = 0;
};

#endif // SIM_SESSION_H
