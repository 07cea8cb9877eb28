// The simulated switch (tests/sim/kaldo_sim.py) on the far end of the Avahi
// rig's link (tests/dante/avahi_rig.h), driven through its standard input:
// a window in the near namespace finds it, and a Dante device is plugged
// into (or pulled from) its port 3. Needs root, like the rig.

#ifndef TZN_DANTE_FAR_SWITCH_H
#define TZN_DANTE_FAR_SWITCH_H

#include "timing_slack.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class CDanteFarSwitch
{
public:
    ~CDanteFarSwitch() { Stop(); }
    // Starts the simulator on farInterface in farNamespace and waits for its
    // "READY"; an error text, or empty on success. With pcMac the monitoring
    // PC hangs on port 1, so the monitor finds itself in the network and
    // roots its device tree at the switch.
    QString Start(const QString &farNamespace, const QString &farInterface, const QByteArray &pcMac = QByteArray())
    {
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        const QString scenario = m_dir.filePath(QStringLiteral("scenario.json"));
        QFile file(scenario);
        if (!file.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write %1").arg(scenario);
        // Port 3 is up and leads to nothing yet.
        QByteArray pc;
        if (!pcMac.isEmpty())
            pc = R"(
  {"key": "status-port-speed", "index": 1, "value": 5},
  {"key": "status-macaddress-port", "index": 1, "value": {"hex": ")" + pcMac.toHex() + R"("}},)";
        file.write(R"({"agents": [{"name": "sw", "mac": "02:54:00:00:00:01", "model": "GRV8675-24G", "ports": 8,
  "params": [
  {"key": "serial-number", "value": "S954"},
  {"key": "status-port-speed", "value": 0},)" + pc + R"(
  {"key": "status-port-speed", "index": 3, "value": 5},
  {"key": "status-macaddress-port", "index": 3, "value": {"hex": ""}}]}]})");
        file.close();
        m_sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_sim.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"), farNamespace,
                                           QStringLiteral("python3"), QStringLiteral("-B"),
                                           QStringLiteral(TZN_SOURCE_DIR "/tests/sim/kaldo_sim.py"),
                                           QStringLiteral("--ifname"), farInterface, QStringLiteral("--scenario"),
                                           scenario, QStringLiteral("--timeout"), QStringLiteral("900")});
        const QByteArray ready = ReadLine(30000 * TimingSlack());
        return ready.startsWith("READY") ? QString() : QStringLiteral("simulator: %1").arg(QString::fromUtf8(ready));
    }
    void Stop()
    {
        if (m_sim.state() == QProcess::NotRunning)
            return;
        m_sim.write("quit\n");
        if (!m_sim.waitForFinished(3000)) {
            m_sim.kill();
            m_sim.waitForFinished(3000);
        }
    }
    // One command line; true when it was answered "ok".
    bool Command(const QString &line)
    {
        m_sim.write(line.toUtf8() + '\n');
        const QJsonObject answer = QJsonDocument::fromJson(ReadLine(10000 * TimingSlack())).object();
        return answer.value(QStringLiteral("ok")).toBool();
    }
    // The device with this MAC plugged into port 3 (an empty MAC pulls it),
    // and on a plug the switch's link-up notice, which makes the monitor
    // learn the port's addresses again.
    bool PlugDevice(const QByteArray &mac)
    {
        return Command(QStringLiteral("param sw status-macaddress-port index=3 {\"hex\": \"%1\"}")
                           .arg(QString::fromLatin1(mac.toHex())))
               && (mac.isEmpty() || Command(QStringLiteral("notify sw 20 3 5")));
    }

private:
    QByteArray ReadLine(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!m_sim.canReadLine() && t.elapsed() < ms && m_sim.state() != QProcess::NotRunning)
            m_sim.waitForReadyRead(100);
        return m_sim.readLine().trimmed();
    }
    QTemporaryDir m_dir;
    QProcess m_sim;
};

#endif // TZN_DANTE_FAR_SWITCH_H
