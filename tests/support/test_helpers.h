// Small helpers the tests share: a bounded wait for a condition, a free
// loopback port, a search reply built in memory, a port list as text, and a
// stand-in program written as a script with the lines it logs read back.

#ifndef TZN_TEST_HELPERS_H
#define TZN_TEST_HELPERS_H

#include "search_reply.h"
#include "timing_slack.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>

// How a wait spends each turn: asleep, or running the test thread's events
// (needed when the condition depends on queued signals).
enum class WaitTurn { Sleep, RunEvents };

// Polls done until it holds or timeoutMs has passed; false on the time-out.
inline bool WaitFor(const std::function<bool()> &done, int timeoutMs, WaitTurn turn = WaitTurn::Sleep)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        if (turn == WaitTurn::RunEvents)
            QTest::qWait(10);
        else
            QThread::msleep(5);
    }
    return true;
}

// WaitFor with its bound widened by TimingSlack(), for waits on threads,
// child processes and peers that the slower sanitizer builds stretch. It
// runs the test thread's events by default: a QProcess child's output is
// read and queued signals arrive meanwhile.
inline bool WaitUntil(const std::function<bool()> &done, int ms, WaitTurn turn = WaitTurn::RunEvents)
{
    return WaitFor(done, ms * TimingSlack(), turn);
}

// A UDP port on 127.0.0.1 that nobody holds right now; 0 when none could
// be had.
inline quint16 FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    quint16 port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

// A search reply of agent with the given MACs in its neighbour slots; an
// empty MAC leaves its slot zero.
inline std::unique_ptr<StNetworkSearchInfo> MakeSearchReply(const QByteArray &agent,
                                                            const QList<QByteArray> &slotMacs)
{
    std::unique_ptr<StNetworkSearchInfo> r(new StNetworkSearchInfo);
    std::memset(r.get(), 0, sizeof(*r));
    std::memcpy(r->agentMac, agent.constData(), 6);
    for (int i = 0; i < slotMacs.size(); ++i) {
        if (!slotMacs.at(i).isEmpty())
            std::memcpy(r->neighbourMacs[i], slotMacs.at(i).constData(), 6);
    }
    r->neighbourCount = slotMacs.size();
    return r;
}

// "3,4,5": a port list as the tests compare it.
inline QString PortsText(const QList<uint> &ports)
{
    QStringList out;
    for (uint p : ports)
        out << QString::number(p);
    return out.join(QLatin1Char(','));
}

// Writes text as an executable (owner only) script at path; false when it
// cannot be written.
inline bool WriteScript(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0)
        return false;
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The non-empty lines of a file ({} when there is none).
inline QStringList FileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

#endif
