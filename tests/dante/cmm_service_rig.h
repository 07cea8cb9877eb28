#ifndef CMM_SERVICE_RIG_H
#define CMM_SERVICE_RIG_H

// The stand-in CMM service (cmm_py/cmm_service.py) for tests: it listens on
// 127.0.0.1:8850 inside a network namespace of the test process's own, so
// that neither a real service nor a parallel test is ever reached.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

class CCmmServiceRig
{
public:
    ~CCmmServiceRig() { Stop(); }

    // Moves the process into a fresh network namespace with lo up. Call
    // before any thread is started.
    static QString EnterPrivateNetwork()
    {
        if (::geteuid() != 0)
            return QStringLiteral("needs root (network namespaces)");
        if (::unshare(CLONE_NEWNET) != 0)
            return QStringLiteral("unshare: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        QProcess ip;
        ip.start(QStringLiteral("ip"), {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")});
        if (!ip.waitForFinished(120000) || ip.exitCode() != 0)
            return QStringLiteral("ip link set lo up failed");
        return QString();
    }

    // Starts the service with the given settings; empty on success.
    QString Start(const QJsonObject &config)
    {
        Stop();
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        const QString configPath = m_dir.filePath(QStringLiteral("cmm.json"));
        m_logPath = m_dir.filePath(QStringLiteral("cmm.log"));
        QFile::remove(m_logPath);
        QFile file(configPath);
        if (!file.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write %1").arg(configPath);
        file.write(QJsonDocument(config).toJson());
        file.close();
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral("python3"), {QStringLiteral(CMM_SERVICE_PY), QStringLiteral("--config"), configPath,
                                                    QStringLiteral("--log"), m_logPath});
        if (!m_process.waitForStarted(60000))
            return QStringLiteral("python3 did not start");
        // Python's start takes seconds on a busy machine; the wait ends at
        // the service's "ready" line.
        QDeadlineTimer deadline(30000);
        while (!m_process.canReadLine() && !deadline.hasExpired())
            m_process.waitForReadyRead(100);
        const QByteArray line = m_process.readLine().trimmed();
        if (line != "ready")
            return QStringLiteral("service did not start: %1 %2").arg(QString::fromUtf8(line), QString::fromUtf8(m_process.readAllStandardError()));
        return QString();
    }

    void Stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    // Every datagram the service received, decoded, in order.
    QList<QJsonObject> Received() const
    {
        QList<QJsonObject> out;
        QFile file(m_logPath);
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray &line : file.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                out.append(QJsonDocument::fromJson(line).object());
        return out;
    }

    QList<QJsonObject> Received(int opcode) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject &o : Received())
            if (o.value(QStringLiteral("opcode")).toInt(-1) == opcode)
                out.append(o);
        return out;
    }

    // Runs the service's own decoder over one datagram.
    static QJsonObject Decode(const QByteArray &datagram, bool fromService)
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("msg.hex"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(datagram.toHex());
        file.close();
        QStringList args{QStringLiteral(CMM_SERVICE_PY), QStringLiteral("--decode"), path};
        if (fromService)
            args << QStringLiteral("--from-service");
        QProcess py;
        py.start(QStringLiteral("python3"), args);
        py.waitForFinished(120000);
        return QJsonDocument::fromJson(py.readAllStandardOutput()).object();
    }

    // Settings of a typical redundant PC: three adapters, eth0 primary and
    // eth2 secondary.
    static QJsonObject RedundantPc()
    {
        return QJsonObject{
            {QStringLiteral("version"), QJsonArray{4, 2, 7}},
            {QStringLiteral("max_networks"), 2},
            {QStringLiteral("device_name"), QStringLiteral("pc-dante")},
            {QStringLiteral("interfaces"),
             QJsonArray{QJsonArray{QStringLiteral("eth0"), QStringLiteral("02:00:00:00:00:01")},
                        QJsonArray{QStringLiteral("eth1"), QStringLiteral("02:00:00:00:00:02")},
                        QJsonArray{QStringLiteral("eth2"), QStringLiteral("02:00:00:00:00:03")}}},
            {QStringLiteral("current"), QJsonArray{QStringLiteral("eth0"), QStringLiteral("eth2")}},
            {QStringLiteral("apply_delay"), 0.2},
        };
    }

private:
    QTemporaryDir m_dir;
    QString m_logPath;
    QProcess m_process;
};

#endif
