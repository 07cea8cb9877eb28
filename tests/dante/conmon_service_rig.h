#ifndef CONMON_SERVICE_RIG_H
#define CONMON_SERVICE_RIG_H

// The stand-in ConMon service (conmon_py/conmon_service.py, its own codec)
// on 127.0.0.1:8900: the test process runs in a network namespace of its
// own, so that port is the test's alone. Its simulated devices "amp-1" and
// "amp-2" answer Audinate queries with their status bodies.

#include "../support/timing_slack.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QTemporaryFile>
#include <QThread>

// The stand-in service, its output going to a file so that a long query
// never blocks it on a full pipe.
class CConmonServiceRig
{
public:
    ~CConmonServiceRig() { stop(); }
    bool start()
    {
        if (!file.open())
            return false;
        proc.setStandardOutputFile(file.fileName());
        proc.start(QStringLiteral("python3"), {QStringLiteral("-B"), QStringLiteral(TZN_SOURCE_DIR "/tests/dante/conmon_py/conmon_service.py")});
        if (!proc.waitForStarted(5000))
            return false;
        // Python's start takes seconds on a busy machine; the wait ends at
        // the service's "ready" line.
        return waitLine("ready", 0, 30000);
    }
    void stop()
    {
        if (proc.state() == QProcess::NotRunning)
            return;
        proc.write("quit\n");
        if (!proc.waitForFinished(3000)) {
            proc.kill();
            proc.waitForFinished(3000);
        }
    }
    QList<QByteArray> lines() const
    {
        QFile f(file.fileName());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return f.readAll().split('\n');
    }
    int count(const QByteArray &prefix) const
    {
        int n = 0;
        for (const QByteArray &l : lines())
            n += l.startsWith(prefix) ? 1 : 0;
        return n;
    }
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
    bool command(const QByteArray &line)
    {
        const QByteArray ok = "ok " + line.split(' ').first();
        const int before = count(ok);
        proc.write(line + '\n');
        proc.waitForBytesWritten(1000);
        return waitLine(ok, before, 10000);
    }
    // Requests with this opcode the service received.
    int countOpcode(int opcode) const
    {
        int n = 0;
        for (const QByteArray &l : lines())
            if (l.startsWith("rx ") && QJsonDocument::fromJson(l.mid(3)).object().value("opcode").toInt() == opcode)
                n++;
        return n;
    }

private:
    QTemporaryFile file;
    QProcess proc;
};

#endif // CONMON_SERVICE_RIG_H
