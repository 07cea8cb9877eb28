#ifndef CONMON_SERVICE_RIG_H
#define CONMON_SERVICE_RIG_H

// The stand-in ConMon service (conmon_py/conmon_service.py, its own codec)
// as a child process: control commands on its input, every request it
// receives as an "rx {json}" line on its output. By default it listens on
// 127.0.0.1:8900, for a test process that runs in a network namespace of its
// own, so that port is the test's alone; elsewhere the test gives a loopback
// port of its choosing (FreePort()). Its simulated devices "amp-1" and
// "amp-2" answer Audinate queries with their status bodies.

#include "../support/timing_slack.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryFile>
#include <QThread>

// The output goes to a file so that a long test never blocks the service on
// a full pipe, whether or not the test reads it meanwhile; the rig takes in
// the file's new complete lines whenever it is asked.
class CConmonServiceRig
{
public:
    ~CConmonServiceRig() { stop(); }
    // port 0 leaves the service on its own port 8900.
    bool start(quint16 port = 0)
    {
        if (!m_file.open())
            return false;
        m_proc.setStandardOutputFile(m_file.fileName());
        QStringList args = {QStringLiteral("-B"), QStringLiteral(TZN_SOURCE_DIR "/tests/dante/conmon_py/conmon_service.py")};
        if (port)
            args << QStringLiteral("--port") << QString::number(port);
        m_proc.start(QStringLiteral("python3"), args);
        if (!m_proc.waitForStarted(60000))
            return false;
        // Python's start takes seconds on a busy machine; the wait ends at
        // the service's "ready" line.
        return waitLine("ready", 0, 30000);
    }
    void stop()
    {
        if (m_proc.state() == QProcess::NotRunning)
            return;
        m_proc.write("quit\n");
        if (!m_proc.waitForFinished(3000)) {
            m_proc.kill();
            m_proc.waitForFinished(3000);
        }
    }
    // The service's complete output lines so far.
    const QList<QByteArray> &lines() const
    {
        takeIn();
        return m_lines;
    }
    int count(const QByteArray &prefix) const
    {
        int n = 0;
        for (const QByteArray &l : lines())
            n += l.startsWith(prefix) ? 1 : 0;
        return n;
    }
    // Waits until more than `before` lines start with prefix.
    bool waitLine(const QByteArray &prefix, int before, int ms) const
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms * TimingSlack()) {
            if (count(prefix) > before)
                return true;
            QThread::msleep(20);
        }
        return false;
    }
    // Sends a control command and waits for the service's "ok <word>".
    bool command(const QByteArray &line)
    {
        const QByteArray ok = "ok " + line.split(' ').first();
        const int before = count(ok);
        m_proc.write(line + '\n');
        m_proc.waitForBytesWritten(1000);
        return waitLine(ok, before, 10000);
    }
    // Every request the service received, in order.
    const QList<QJsonObject> &received() const
    {
        takeIn();
        return m_rx;
    }
    // The requests with this opcode.
    QList<QJsonObject> received(int opcode) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject &o : received())
            if (o.value("opcode").toInt() == opcode)
                out.append(o);
        return out;
    }
    int countOpcode(int opcode) const { return received(opcode).size(); }
    // The subscribe requests received so far, as "type:name".
    QStringList subscriptions() const
    {
        QStringList out;
        for (const QJsonObject &o : received(0x0310))
            out << QStringLiteral("%1:%2").arg(o.value("type").toInt()).arg(o.value("device_name").toString());
        return out;
    }

private:
    // Reads what the service wrote since the last call; a line still being
    // written waits for its end.
    void takeIn() const
    {
        if (!m_reader.isOpen()) {
            if (m_file.fileName().isEmpty())
                return;
            m_reader.setFileName(m_file.fileName());
            if (!m_reader.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
                return;
        }
        m_partial += m_reader.readAll();
        int nl;
        while ((nl = m_partial.indexOf('\n')) >= 0) {
            const QByteArray line = m_partial.left(nl);
            m_partial.remove(0, nl + 1);
            if (line.startsWith("rx "))
                m_rx.append(QJsonDocument::fromJson(line.mid(3)).object());
            m_lines.append(line);
        }
    }

    QTemporaryFile m_file;
    QProcess m_proc;
    mutable QFile m_reader;
    mutable QByteArray m_partial;
    mutable QList<QByteArray> m_lines;
    mutable QList<QJsonObject> m_rx;
};

#endif // CONMON_SERVICE_RIG_H
