// Small helpers the tests share: a bounded wait for a condition, a search
// reply built in memory, and a port list as text.

#ifndef TZN_TEST_HELPERS_H
#define TZN_TEST_HELPERS_H

#include "search_reply.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QThread>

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

#endif
