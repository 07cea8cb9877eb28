// A routing device set in a network namespace of the test's own, facing the
// simulated ARCP device (arcp_py/arcp_device_sim.py, its own codec) in the
// far namespace across a veth pair; the rogue address beside it sends the
// answers that must be refused. A test with a link of its own (the Avahi
// rig's) starts only the simulator in it. Every wait is bounded.
#ifndef DR_SIM_RIG_H
#define DR_SIM_RIG_H

#include "aud_env.h"
#include "aud_log.h"
#include "dr_devices.h"

#include "netns_link.h"
#include "timing_slack.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <functional>

// 40 transmit flows for the simulator, the first 10 multicast (flag bit 0):
// 30 unicast.
inline QJsonArray SimTxFlows()
{
    QJsonArray flows;
    for (int id = 1; id <= 40; id++)
        flows << QJsonObject{{"id", id}, {"flags", id <= 10 ? 1 : 0}, {"slots", QJsonArray{1}}};
    return flows;
}

// Three receive flows for the simulator: multicast by a group address
// (outside 239.255), unicast, and one with no address at all (counted as
// multicast).
inline QJsonArray SimRxFlows()
{
    const auto flow = [](int id, const QJsonArray &addresses) {
        return QJsonObject{{"id", id},
                           {"words", 1},
                           {"addresses", addresses},
                           {"slots", QJsonArray{QJsonArray{id}}},
                           {"ext", QJsonObject{{"latency", 1000000}, {"mask", 1}}}};
    };
    return {flow(1, {QJsonObject{{"ip", "239.1.2.3"}, {"port", 5004}}}),
            flow(2, {QJsonObject{{"ip", "10.231.7.1"}, {"port", 14336}}}), flow(3, {})};
}

// Serves a routing device set until done() or ms (times the slack) have
// passed, in 50 ms turns; eachTurn runs after every turn.
inline bool ServeRoutingSet(dr_devices *set, const std::function<bool()> &done, int ms,
                            const std::function<void()> &eachTurn = {})
{
    QElapsedTimer t;
    t.start();
    const qint64 limit = qint64(ms) * TimingSlack();
    while (!done() && t.elapsed() < limit) {
        aud_socket_set sockets, ready;
        aud_socket_set_zero(&sockets);
        aud_socket_set_zero(&ready);
        if (dr_devices_get_sockets(set, &sockets) != AUD_SUCCESS)
            return false;
        const aud_utime step = {0, 50000};
        if (aud_socket_set_wait(&sockets, &step, &ready) == AUD_SUCCESS &&
            dr_devices_process(set, &ready) != AUD_SUCCESS)
            return false;
        if (eachTurn)
            eachTurn();
    }
    return done();
}

class CDrSimRig
{
public:
    static constexpr const char *kNear = "10.233.5.2";
    static constexpr const char *kFar = "10.233.5.1";
    static constexpr const char *kRogue = "10.233.5.3";

    // Everything the library logs, one line each.
    static QStringList &Log()
    {
        static QStringList log;
        return log;
    }

    // Builds the link, starts the simulated device in the far namespace and
    // opens the set from this thread inside the near one.
    bool Start(const QString &simulator)
    {
        if (!m_link.Create())
            return Fail(m_link.ErrorText());
        const auto addr = [this](CNetnsLink::ESide side, const char *a) {
            return CNetnsLink::RunIp({QStringLiteral("-n"), m_link.Namespace(side), QStringLiteral("addr"),
                                      QStringLiteral("add"), QString::fromLatin1(a) + QStringLiteral("/24"),
                                      QStringLiteral("dev"), m_link.Interface(side)});
        };
        if (!addr(CNetnsLink::eNear, kNear) || !addr(CNetnsLink::eFar, kFar) || !addr(CNetnsLink::eFar, kRogue))
            return Fail(QStringLiteral("addresses"));
        if (!StartSimulator(m_link, simulator, kFar, kRogue))
            return false;
        if (!m_link.Enter(CNetnsLink::eNear))
            return Fail(m_link.ErrorText());
        if (aud_env_new(&m_env, nullptr, nullptr) != AUD_SUCCESS)
            return Fail(QStringLiteral("environment"));
        aud_logger *lg = aud_env_get_logger(m_env);
        aud_logger_set_callback(lg, [](aud_logger *, const char *, aud_log_level, const char *text, size_t len) {
            Log() << QString::fromUtf8(text, int(len)).trimmed();
        });
        aud_logger_set_output_level(lg, AUD_LOG_OUTPUT_CALLBACK, AUD_LOG_DEBUG);
        aud_logger_set_output_level(lg, AUD_LOG_OUTPUT_STDOUT, AUD_LOG_NONE);
        aud_logger_set_output_level(lg, AUD_LOG_OUTPUT_STDERR, AUD_LOG_NONE);
        if (dr_devices_new(m_env, &m_set) != AUD_SUCCESS)
            return Fail(QStringLiteral("device set"));
        return true;
    }

    // Only the simulated device, in the far namespace of a link someone else
    // made (and tears down), answering at address on port 4440 with its
    // refused answers from rogue; waits until it is ready.
    bool StartSimulator(const CNetnsLink &link, const QString &simulator, const char *address, const char *rogue)
    {
        m_sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_sim.start(QStringLiteral("ip"),
                    link.ExecArguments(CNetnsLink::eFar, QStringLiteral("python3"),
                                       {simulator, QString::fromLatin1(address), QStringLiteral("4440"),
                                        QString::fromLatin1(rogue)}));
        if (!m_sim.waitForStarted(60000))
            return Fail(QStringLiteral("simulator did not start"));
        QElapsedTimer t;
        t.start();
        while (!m_out.contains("ready") && t.elapsed() < 30000 * TimingSlack()) {
            m_sim.waitForReadyRead(50);
            m_out += m_sim.readAllStandardOutput();
        }
        if (!m_out.contains("ready"))
            return Fail(QStringLiteral("simulator not ready: ") + QString::fromUtf8(m_out));
        m_out.clear();
        return true;
    }

    // Closes the set (every device must be closed), the environment, the
    // simulator and the link the rig made, if it made one.
    bool Stop()
    {
        bool ok = true;
        if (m_set)
            ok = dr_devices_delete(m_set) == AUD_SUCCESS;
        m_set = nullptr;
        if (m_env)
            aud_env_close(m_env);
        m_env = nullptr;
        m_link.Leave();
        if (m_sim.state() != QProcess::NotRunning) {
            m_sim.closeWriteChannel();
            if (!m_sim.waitForFinished(3000)) {
                m_sim.kill();
                m_sim.waitForFinished(1000);
            }
        }
        m_link.Destroy();
        return ok;
    }

    // The simulator ends after 30 s without a request or a line on its
    // input; an empty line, which it ignores, keeps it for a test whose
    // client may stay silent longer (a window still starting).
    void KeepAwake() { m_sim.write("\n"); }

    // One command to the simulator, waiting for its acknowledgement.
    bool Command(const QJsonObject &c)
    {
        m_sim.write(QJsonDocument(c).toJson(QJsonDocument::Compact) + '\n');
        const QByteArray ack = "{\"ok\": \"" + c.value(QStringLiteral("cmd")).toString().toUtf8() + "\"}";
        QElapsedTimer t;
        t.start();
        while (!m_out.contains(ack) && t.elapsed() < 15000 * TimingSlack()) {
            m_sim.waitForReadyRead(50);
            m_out += m_sim.readAllStandardOutput();
        }
        if (!m_out.contains(ack))
            return false;
        m_out.replace(m_out.indexOf(ack), ack.size() + 1, QByteArray());
        return true;
    }

    // The simulator's report lines holding key since the last call; the
    // other lines are dropped with them.
    QList<QJsonObject> Seen(const QString &key = QStringLiteral("opcode"))
    {
        return Take(key, false);
    }

    // The same for the lines that arrived whole: a line still being written
    // stays for the next call.
    QList<QJsonObject> Lines(const QString &key)
    {
        return Take(key, true);
    }

    // Serves the set until done() or ms (times the slack) have passed.
    bool Pump(const std::function<bool()> &done, int ms)
    {
        return ServeRoutingSet(m_set, done, ms, [this] { m_out += m_sim.readAllStandardOutput(); });
    }

    dr_devices *Set() const { return m_set; }
    QString ErrorText() const { return m_error; }

private:
    // The report lines holding key in the output read so far (only up to the
    // last line end when wholeLines); what was looked at is dropped.
    QList<QJsonObject> Take(const QString &key, bool wholeLines)
    {
        m_sim.waitForReadyRead(50);
        m_out += m_sim.readAllStandardOutput();
        const int end = wholeLines ? m_out.lastIndexOf('\n') + 1 : m_out.size();
        QList<QJsonObject> seen;
        for (const QByteArray &line : m_out.left(end).split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.contains(key))
                seen << o;
        }
        m_out.remove(0, end);
        return seen;
    }

    bool Fail(const QString &text)
    {
        m_error = text;
        return false;
    }

    CNetnsLink m_link;
    QProcess m_sim;
    QByteArray m_out;
    aud_env *m_env = nullptr;
    dr_devices *m_set = nullptr;
    QString m_error;
};

#endif // DR_SIM_RIG_H
